-- What lies over the field: the traveller's card (a window of the layout "ui/hud.xml": name, coins,
-- where the server has them), the chat log, the chat button that sends the next greeting, and the
-- shop button that orders coins.
local util = require "demo.util"

local hud = {
  lines = {},
  log = {x = 16, y = 470, w = 520, h = 154},
  button = {x = 1048, y = 540, w = 72, h = 72},
  shop = {x = 960, y = 540, w = 72, h = 72},
  orders = 0,
  greetings = {"你好，向导！", "金币在哪里？", "怎么过河？", "今天雾真大。"},
  said = 0,
  window = 2,
  shown = {},
}

function hud.start(icons)
  hud.icons = icons
end

-- The card's window, once the field shows.
function hud.open()
  util.openWindow("ui/hud.xml", hud.window, {card = 0xB0101828}, {
    ["card.name"] = 0xFFFFFFFF, ["card.coins"] = 0xFFFFD860, ["card.where"] = 0xFFB0C8E8,
  })
  hud.shown = {}
end

function hud.close()
  _ReleaseUI(hud.window)
end

-- A label's caption, set only when it changes.
local function caption(id, text)
  if hud.shown[id] ~= text then
    WSetCaption(id, text)
    hud.shown[id] = text
  end
end

function hud.addLine(speaker, text)
  table.insert(hud.lines, {speaker = speaker, text = text})
  while #hud.lines > 5 do table.remove(hud.lines, 1) end
end

-- The next greeting; nil when the touch missed the button.
function hud.touch(x, y)
  if not util.inside(x, y, hud.button) then return nil end
  hud.said = hud.said + 1
  return hud.greetings[(hud.said - 1) % #hud.greetings + 1]
end

-- The next coin order ("id,goods,count,server,price in yuan"); nil when the touch missed the shop.
function hud.order(x, y)
  if not util.inside(x, y, hud.shop) then return nil end
  hud.orders = hud.orders + 1
  return string.format("demo-order-%d,行者金币,60,1,6", hud.orders)
end

function hud.draw(state)
  caption("card.name", state.name)
  caption("card.coins", "金币 " .. state.score)
  caption("card.where", string.format("(%d, %d)", state.serverX, state.serverY))
  util.panel(hud.log, 0x90000000, nil)
  for i, line in ipairs(hud.lines) do
    local colour = line.speaker == state.name and 0xFFFFFFFF or 0xFFA0E0FF
    DrawString(line.speaker .. "：" .. line.text, hud.log.x + 12, hud.log.y + 8 + i * 28, colour, 0, 20)
  end
  DrawImageExcerpt(hud.icons, hud.button.x + 4, hud.button.y + 4, 0)
  DrawString("聊天", hud.button.x + 36, hud.button.y + 90, 0xFFFFFFFF, 2, 18)
  util.panel(hud.shop, 0xFFE08A30, 0xFFFFD090)
  util.centredText("￥", hud.shop, 0xFFFFFFFF, 36)
  DrawString("充值", hud.shop.x + 36, hud.shop.y + 90, 0xFFFFFFFF, 2, 18)
  DrawString(string.format("FPS %d", state.fps), 1120, 30, 0xFFB0C8E8, 1, 16)
end

return hud
