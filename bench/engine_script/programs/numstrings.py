# Strings built from numbers, joined, then scanned with gmatch and rewritten with gsub.
import re
parts = []
for i in range(1, 300001):
    parts.append("%d:%s" % (i, str(i * 3)))
text = ",".join(parts)
s = 0
for m in re.finditer(r"(\d+):(\d+)", text):
    s = s + int(m.group(2)) - int(m.group(1))
swapped, n = re.subn(r"(\d+):(\d+)", r"\2=\1", text)
print("\t".join(str(v) for v in (len(text), s, n, len(swapped), swapped[0:24])))
