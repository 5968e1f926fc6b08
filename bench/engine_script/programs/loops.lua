-- Numeric loops.
local sum = 0
for i = 1, 3000000 do
  sum = sum + (i * i) % 7
end
local x = 0.0
for i = 1, 1000000 do
  x = x + i / 3.0
end
print(sum, string.format("%.1f", x))
