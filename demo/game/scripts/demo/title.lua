-- The title screen and its login window: the title picture, the traveller's name (a tap on it picks
-- the next one) and the button that enters the game.
local util = require "demo.util"

local title = {
  names = {"阿岚", "小雾", "行者"},
  chosen = 1,
  message = nil,            -- a line under the button (connecting, failures)
  window = {x = 358, y = 300, w = 420, h = 250},
  nameBox = {x = 398, y = 370, w = 340, h = 50},
  button = {x = 458, y = 450, w = 220, h = 64},
}

function title.start(picture)
  title.picture = picture
end

function title.name() return title.names[title.chosen] end

-- A name kept by an earlier run comes first.
function title.preferName(name)
  if not name or name == "" then return end
  for i, n in ipairs(title.names) do
    if n == name then title.chosen = i return end
  end
  table.insert(title.names, 1, name)
  title.chosen = 1
end

function title.draw()
  if title.picture then DrawImageExcerpt(title.picture, 0, 0, 0) end
  local w = title.window
  util.panel(w, 0xD0101828, 0xFF90B8E0)
  util.centredText("登录", {x = w.x, y = w.y + 8, w = w.w, h = 50}, 0xFFFFFFFF, 28)
  util.panel(title.nameBox, 0xFF24324A, 0xFF6080A8)
  DrawString("名字", title.nameBox.x + 16, title.nameBox.y + 36, 0xFFB0C8E8, 0, 22)
  DrawString(title.name(), title.nameBox.x + 90, title.nameBox.y + 37, 0xFFFFFFFF, 0, 26)
  DrawString("换一个 ›", title.nameBox.x + title.nameBox.w - 96, title.nameBox.y + 34, 0xFF90B8E0, 0, 18)
  util.panel(title.button, 0xFFE08A30, 0xFFFFD090)
  util.centredText("进入游戏", title.button, 0xFFFFFFFF, 28)
  if title.message then
    util.centredText(title.message, {x = 0, y = 580, w = 1136, h = 40}, 0xFFFFE0A0, 22)
  end
end

-- "enter" when the button was pressed.
function title.touch(x, y)
  if util.inside(x, y, title.nameBox) then
    title.chosen = title.chosen % #title.names + 1
    return "name"
  end
  if util.inside(x, y, title.button) then return "enter" end
  return nil
end

return title
