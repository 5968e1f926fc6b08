# Table fill and read: an array and a string-keyed map.
t = []
for i in range(1, 500001):
    t.append(i * 2)
s = 0
for r in range(4):
    for i in range(len(t)):
        s = s + t[i]
m = {}
for i in range(1, 100001):
    m["k" + str(i)] = i
hits = 0
for i in range(1, 100001, 3):
    hits = hits + m["k" + str(i)]
print(str(s) + "\t" + str(hits))
