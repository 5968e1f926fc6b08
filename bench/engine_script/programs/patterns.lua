-- Pattern matching: find, match, gmatch and gsub over a generated text.
local lines = {}
for i = 1, 20000 do
  lines[i] = string.format("user%d@host%d.example key=%d value=%x end", i, i % 97, i * 3, i)
end
local text = table.concat(lines, "\n")
local words = 0
for w in text:gmatch("%a+") do words = words + 1 end
local sum = 0
for k in text:gmatch("key=(%d+)") do sum = sum + tonumber(k) end
local replaced, n = text:gsub("host(%d+)", "h%1")
local found = 0
for i = 1, #lines, 10 do
  if lines[i]:match("^user%d+@[%w%.]+ key=%d+") then found = found + 1 end
end
print(words, sum, n, #replaced, found)
