# String keys made from numbers: a map filled and read with freshly made keys.
m = {}
for i in range(1, 300001):
    m["k" + str(i)] = i
hits = 0
for r in range(3):
    for i in range(1, 300001, 2):
        hits = hits + m["k" + str(i)]
count = 0
for k, v in m.items():
    count = count + 1
print(str(count) + "\t" + str(hits))
