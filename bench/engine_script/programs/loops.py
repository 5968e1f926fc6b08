# Numeric loops.
s = 0
for i in range(1, 3000001):
    s = s + (i * i) % 7
x = 0.0
for i in range(1, 1000001):
    x = x + i / 3.0
print(str(s) + "\t" + "%.1f" % x)
