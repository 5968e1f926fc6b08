-- Table fill and read: an array and a string-keyed map.
local t = {}
for i = 1, 500000 do t[i] = i * 2 end
local s = 0
for r = 1, 4 do
  for i = 1, #t do s = s + t[i] end
end
local m = {}
for i = 1, 100000 do m["k" .. i] = i end
local hits = 0
for i = 1, 100000, 3 do hits = hits + m["k" .. i] end
print(s, hits)
