# String building and formatting.
parts = []
for i in range(1, 200001):
    parts.append("%d:%05.2f;" % (i, i / 7))
s = "".join(parts)
acc = ""
for i in range(20000):
    acc = acc + "x"
print(str(len(s)) + "\t" + str(len(acc)) + "\t" + s[0:20])
