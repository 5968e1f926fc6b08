// String keys made from numbers: a map filled and read with freshly made keys.
const m = new Map();
for (let i = 1; i <= 300000; i++) m.set("k" + i, i);
let hits = 0;
for (let r = 1; r <= 3; r++) {
  for (let i = 1; i <= 300000; i += 2) hits = hits + m.get("k" + i);
}
let count = 0;
for (const [k, v] of m) count = count + 1;
console.log(count + "\t" + hits);
