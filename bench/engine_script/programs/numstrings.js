// Strings built from numbers, joined, then scanned with gmatch and rewritten with gsub.
const parts = [];
for (let i = 1; i <= 300000; i++) {
  parts.push(`${i}:${String(i * 3)}`);
}
const text = parts.join(",");
let sum = 0;
for (const m of text.matchAll(/(\d+):(\d+)/g)) sum = sum + Number(m[2]) - Number(m[1]);
let n = 0;
const swapped = text.replace(/(\d+):(\d+)/g, (all, a, b) => { n = n + 1; return b + "=" + a; });
console.log([text.length, sum, n, swapped.length, swapped.substring(0, 24)].join("\t"));
