-- The demo game: a title screen with a login window, then a field to walk with coins to pick up, a
-- guide to chat with through the demo server, sounds, and the traveller's name and coins kept in the
-- key/value store.
local util = require "demo.util"
local net = require "demo.net"
local title = require "demo.title"
local field = require "demo.field"
local hud = require "demo.hud"

local state = {
  screen = "title",          -- title, connecting, field
  name = "", score = 0, serverX = 0, serverY = 0, fps = 0,
  frame = 0,
}

local function sound(name)
  PlaySound2D("sound/" .. name .. ".wav", false, 2)
end

local function say(text)
  print("demo: " .. text)
end

-- ---- the store

local function remembered(key, default)
  return GetExtraData(key) or default
end

local function remember(values)
  for key, value in pairs(values) do WriteExtraData(key, tostring(value)) end
  PersistendData()
end

-- ---- packets

net.handlers[1] = function()  -- welcome
  local ok = UnpackInt(1)
  local id = UnpackInt(4)
  local x, y = UnpackInt(2), UnpackInt(2)
  state.name = UnpackString()
  local welcome = UnpackString()
  if ok ~= 1 then return end
  C_CloseAsyncView(0)
  title.message = nil
  field.place(x, y)
  state.serverX, state.serverY = x, y
  state.screen = "field"
  title.close()
  hud.open()
  hud.addLine("系统", welcome)
  PlaySound2D("sound/music.wav", true, 1)
  local logins = tonumber(remembered("logins", "0")) or 0
  remember({name = state.name, logins = logins + 1, player = id})
  C_ShowAsyncView(33, tostring(id))  -- the payer of coin orders
  say("logged in as " .. state.name .. " (player " .. id .. ")")
end

net.handlers[2] = function()  -- the server has the hero there
  state.serverX, state.serverY = UnpackInt(2), UnpackInt(2)
end

net.handlers[3] = function()  -- a coin picked
  local index = UnpackInt(1)
  state.score = UnpackInt(4)
  field.takeCoin(index)
  sound("coin")
  remember({score = state.score})
  say("coin " .. index .. " picked, " .. state.score .. " in all")
end

net.handlers[5] = function()  -- the coins of the field
  local coins = {}
  for i = 1, UnpackInt(1) do
    coins[i] = {x = UnpackInt(2), y = UnpackInt(2)}
  end
  field.setCoins(coins)
end

net.handlers[6] = function()  -- chat
  local speaker = UnpackString()
  local text = UnpackString()
  hud.addLine(speaker, text)
  if speaker ~= state.name then sound("chat") end
  say("chat " .. speaker .. ": " .. text)
end

field.onArrive = function(x, y) net.move(x, y) end
field.onCoin = function(index) net.pick(index) end
field.onStep = function() sound("step") end

-- ---- callbacks

function C_InitGame()
  LoadPersistendData()
  title.preferName(GetExtraData("name"))
  title.start(ReadResExFromZip("res", "assets/image/title.dt0"))
  title.open()
  hud.start(ReadResExFromZip("res", "assets/image/ui.dt0"))
  if not field.load() then say("the field cannot be read from the asset archive") end
  SetVolume(6, 1)
end

function C_InitClientCanvas(width, height)
  state.canvasWidth, state.canvasHeight = width, height
end

function C_UpdateSDKInfo(text)
  local command = util.jsonNumber(text, "cmd")
  if command == nil then
    net.takeStartupInfo(text)
    if not net.host then title.message = "没有游戏服务器的地址（更新服务器未给出登录地址）" end
  elseif command == 102 then
    say("the game view is up")
  end
end

local function enter()
  if not net.host then
    say("no game server address: the update server gave no login list")
    return
  end
  state.screen = "connecting"
  title.message = "正在连接 " .. net.host .. ":" .. net.port
  C_ShowAsyncView(2, "正在连接服务器...")
  net.connect()
end

-- 1 connected; 0 a connect that failed at once; 3 then 2 a connection that broke or never came up.
function C_ConnectState(connected)
  if connected == 1 then
    net.connected = true
    net.login(title.name())
    return
  end
  local where = tostring(net.host) .. ":" .. tostring(net.port)
  if state.screen == "connecting" then
    C_CloseAsyncView(0)
    state.screen = "title"
    title.message = "无法连接游戏服务器 " .. where
    say("cannot reach the game server at " .. where)
  elseif net.connected then
    net.connected = false
    state.screen = "title"
    hud.close()
    title.open()
    title.message = "与游戏服务器的连接已断开"
    say("the game server at " .. where .. " closed the connection")
  end
end

function C_OnNetCommand(command)
  net.onCommand(command)
end

local lastTap = {}

function C_TouchEvent(kind, x, y)
  if kind ~= 4 then return end
  -- Over a window (the card's covers the screen) a tap comes again through its GUI in the next frame:
  -- once is enough.
  if lastTap.frame and state.frame - lastTap.frame <= 1 and lastTap.x == x and lastTap.y == y then return end
  lastTap = {frame = state.frame, x = x, y = y}
  if state.screen == "title" then
    local what = title.touch(x, y)
    if what == "enter" then enter() end
  elseif state.screen == "field" then
    local greeting = hud.touch(x, y)
    local order = hud.order(x, y)
    if greeting then
      net.chat(greeting)
    elseif order then
      say("order " .. order)
      C_ShowAsyncView(3, order)  -- the payment panel
    else
      field.walkTo(x, y)
    end
  end
end

function C_MainLoop(window, fps)
  state.frame = state.frame + 1
  state.fps = fps or 0
  if state.screen == "field" then
    field.update(state.frame)
    field.draw()
    hud.draw(state)
  else
    title.draw()
  end
end
