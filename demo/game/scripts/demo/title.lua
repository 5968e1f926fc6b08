-- The title screen and its login window (a window of the layout "ui/login.xml"): the title picture,
-- the traveller's name (a tap on it picks the next one) and the button that enters the game.
local util = require "demo.util"

local title = {
  names = {"阿岚", "小雾", "行者"},
  chosen = 1,
  message = nil,            -- a line under the button (connecting, failures)
  nameBox = {x = 398, y = 370, w = 340, h = 50},
  button = {x = 458, y = 450, w = 220, h = 64},
  windowId = 1,
  shownName = nil,
}

function title.start(picture)
  title.picture = picture
end

function title.name() return title.names[title.chosen] end

-- The login window, while the title screen shows.
function title.open()
  util.openWindow("ui/login.xml", title.windowId,
    {login = 0xD0101828, ["login.nameBox"] = 0xFF24324A, ["login.enter"] = 0xFFE08A30}, {
      ["login.title"] = 0xFFFFFFFF, ["login.nameTag"] = 0xFFB0C8E8, ["login.name"] = 0xFFFFFFFF,
      ["login.next"] = 0xFF90B8E0, ["login.enterText"] = 0xFFFFFFFF,
    })
  title.shownName = nil
end

function title.close()
  _ReleaseUI(title.windowId)
end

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
  if title.shownName ~= title.name() then
    WSetCaption("login.name", title.name())
    title.shownName = title.name()
  end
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
