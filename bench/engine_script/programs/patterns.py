# Pattern matching: find, match, gmatch and gsub over a generated text.
import re
lines = []
for i in range(1, 20001):
    lines.append("user%d@host%d.example key=%d value=%x end" % (i, i % 97, i * 3, i))
text = "\n".join(lines)
words = 0
for w in re.finditer(r"[A-Za-z]+", text):
    words = words + 1
s = 0
for m in re.finditer(r"key=(\d+)", text):
    s = s + int(m.group(1))
replaced, n = re.subn(r"host(\d+)", r"h\1", text)
found = 0
pat = re.compile(r"user\d+@[\w.]+ key=\d+")
for i in range(0, len(lines), 10):
    if pat.match(lines[i]):
        found = found + 1
print("\t".join(str(v) for v in (words, s, n, len(replaced), found)))
