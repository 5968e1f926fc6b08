// Method calls through prototypes.
class Point {
  constructor(x, y) { this.x = x; this.y = y; }
  add(o) { this.x = this.x + o.x; this.y = this.y + o.y; return this; }
  len2() { return this.x * this.x + this.y * this.y; }
}
class Vec extends Point {
  scale(k) { this.x = this.x * k; this.y = this.y * k; return this; }
}
const p = new Point(0, 0);
const d = new Point(1, 2);
for (let i = 1; i <= 1000000; i++) p.add(d);
const v = new Vec(1, 1);
let s = 0;
for (let i = 1; i <= 500000; i++) {
  v.scale(1).add(d);
  s = s + v.len2() % 7;
}
console.log(p.len2() + "\t" + s);
