// Table fill and read: an array and a string-keyed map.
const t = [];
for (let i = 1; i <= 500000; i++) t.push(i * 2);
let s = 0;
for (let r = 1; r <= 4; r++) {
  for (let i = 0; i < t.length; i++) s = s + t[i];
}
const m = new Map();
for (let i = 1; i <= 100000; i++) m.set("k" + i, i);
let hits = 0;
for (let i = 1; i <= 100000; i += 3) hits = hits + m.get("k" + i);
console.log(s + "\t" + hits);
