-- String keys made from numbers: a map filled and read with freshly made keys.
local m = {}
for i = 1, 300000 do m["k" .. i] = i end
local hits = 0
for r = 1, 3 do
  for i = 1, 300000, 2 do hits = hits + m["k" .. i] end
end
local count = 0
for k, v in pairs(m) do count = count + 1 end
print(count, hits)
