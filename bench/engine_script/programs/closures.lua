-- Closures and upvalues.
local function counter()
  local n = 0
  return function(step) n = n + step return n end
end
local total = 0
for i = 1, 100000 do
  local c = counter()
  c(1) c(2)
  total = total + c(i % 5)
end
local acc = counter()
for i = 1, 1000000 do acc(1) end
local adders = {}
for i = 1, 1000 do adders[i] = function(x) return x + i end end
local s = 0
for r = 1, 300 do
  for i = 1, #adders do s = adders[i](s) % 1000003 end
end
print(total, acc(0), s)
