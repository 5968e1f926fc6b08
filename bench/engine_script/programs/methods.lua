-- Method calls through metatables.
local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:add(o) self.x = self.x + o.x self.y = self.y + o.y return self end
function Point:len2() return self.x * self.x + self.y * self.y end
local Vec = setmetatable({}, {__index = Point})
Vec.__index = Vec
function Vec.new(x, y) return setmetatable({x = x, y = y}, Vec) end
function Vec:scale(k) self.x = self.x * k self.y = self.y * k return self end
local p = Point.new(0, 0)
local d = Point.new(1, 2)
for i = 1, 1000000 do p:add(d) end
local v = Vec.new(1, 1)
local s = 0
for i = 1, 500000 do
  v:scale(1):add(d)
  s = s + v:len2() % 7
end
print(p:len2(), s)
