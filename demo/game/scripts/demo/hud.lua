-- What lies over the field: the traveller's card (name, coins, where the server has them), the chat
-- log, the chat button that sends the next greeting, and the shop button that orders coins.
local util = require "demo.util"

local hud = {
  lines = {},
  card = {x = 16, y = 16, w = 300, h = 92},
  log = {x = 16, y = 470, w = 520, h = 154},
  button = {x = 1048, y = 540, w = 72, h = 72},
  shop = {x = 960, y = 540, w = 72, h = 72},
  orders = 0,
  greetings = {"你好，向导！", "金币在哪里？", "怎么过河？", "今天雾真大。"},
  said = 0,
}

function hud.start(icons)
  hud.icons = icons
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
  util.panel(hud.card, 0xB0101828, 0xFF90B8E0)
  DrawString(state.name, 32, 50, 0xFFFFFFFF, 0, 26)
  DrawString("金币 " .. state.score, 32, 88, 0xFFFFD860, 0, 22)
  DrawString(string.format("(%d, %d)", state.serverX, state.serverY), 170, 88, 0xFFB0C8E8, 0, 18)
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
