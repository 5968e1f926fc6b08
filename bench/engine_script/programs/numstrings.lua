-- Strings built from numbers, joined, then scanned with gmatch and rewritten with gsub.
local parts = {}
for i = 1, 300000 do
  parts[i] = string.format("%d:%s", i, tostring(i * 3))
end
local text = table.concat(parts, ",")
local sum = 0
for a, b in text:gmatch("(%d+):(%d+)") do sum = sum + b - a end
local swapped, n = text:gsub("(%d+):(%d+)", "%2=%1")
print(#text, sum, n, #swapped, swapped:sub(1, 24))
