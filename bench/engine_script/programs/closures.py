# Closures and upvalues.
def counter():
    n = 0
    def step(k):
        nonlocal n
        n = n + k
        return n
    return step

total = 0
for i in range(1, 100001):
    c = counter()
    c(1)
    c(2)
    total = total + c(i % 5)
acc = counter()
for i in range(1000000):
    acc(1)
def make_adder(i):
    return lambda x: x + i
adders = [make_adder(i) for i in range(1, 1001)]
s = 0
for r in range(300):
    for a in adders:
        s = a(s) % 1000003
print(str(total) + "\t" + str(acc(0)) + "\t" + str(s))
