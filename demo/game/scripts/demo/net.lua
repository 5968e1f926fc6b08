-- The demo's connection to its server: where it is (the login list of the start-up information), the
-- packets it sends and the ones it reads. See the server's protocol: 1 login, 2 move, 3 pick, 5 coins,
-- 6 chat.
local util = require "demo.util"

local net = {
  host = nil, port = nil,   -- from the start-up information
  connected = false,
  handlers = {},            -- command -> function reading the packet
}

-- The first address of a login list "ip-port,ip-port,...".
function net.takeStartupInfo(json)
  local list = util.jsonText(json, "sLoginAddress") or ""
  local host, port = string.match(list, "([^,%-]+)%-(%d+)")
  if host then
    net.host, net.port = host, tonumber(port)
  end
end

function net.connect()
  if not net.host then return false end
  ConnectToHost(net.host, net.port, "GAME_DECODER")
  return true
end

local function send(command, fill)
  NetPacketprepare(command, 0)
  if fill then fill() end
  SendPacket()
end

function net.login(name) send(1, function() PacketAddString(name) end) end
function net.move(x, y) send(2, function() PacketAddI(x, 2) PacketAddI(y, 2) end) end
function net.pick(index) send(3, function() PacketAddI(index, 1) end) end
function net.chat(text) send(6, function() PacketAddString(text) end) end

function net.onCommand(command)
  local handler = net.handlers[command]
  if handler then handler() end
end

return net
