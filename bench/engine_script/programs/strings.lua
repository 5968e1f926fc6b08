-- String building and formatting.
local parts = {}
for i = 1, 200000 do
  parts[#parts + 1] = string.format("%d:%05.2f;", i, i / 7)
end
local s = table.concat(parts)
local acc = ""
for i = 1, 20000 do acc = acc .. "x" end
print(#s, #acc, s:sub(1, 20))
