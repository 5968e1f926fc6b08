# Method calls through classes.
class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def add(self, o):
        self.x = self.x + o.x
        self.y = self.y + o.y
        return self
    def len2(self):
        return self.x * self.x + self.y * self.y

class Vec(Point):
    def scale(self, k):
        self.x = self.x * k
        self.y = self.y * k
        return self

p = Point(0, 0)
d = Point(1, 2)
for i in range(1000000):
    p.add(d)
v = Vec(1, 1)
s = 0
for i in range(500000):
    v.scale(1).add(d)
    s = s + v.len2() % 7
print(str(p.len2()) + "\t" + str(s))
