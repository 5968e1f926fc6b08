// Pattern matching: find, match, gmatch and gsub over a generated text.
const lines = [];
for (let i = 1; i <= 20000; i++) {
  lines.push("user" + i + "@host" + (i % 97) + ".example key=" + i * 3 + " value=" + i.toString(16) + " end");
}
const text = lines.join("\n");
let words = 0;
for (const w of text.matchAll(/[A-Za-z]+/g)) words = words + 1;
let sum = 0;
for (const k of text.matchAll(/key=(\d+)/g)) sum = sum + Number(k[1]);
let n = 0;
const replaced = text.replace(/host(\d+)/g, (all, d) => { n = n + 1; return "h" + d; });
let found = 0;
const pat = /^user\d+@[A-Za-z0-9.]+ key=\d+/;
for (let i = 0; i < lines.length; i += 10) {
  if (pat.test(lines[i])) found = found + 1;
}
console.log([words, sum, n, replaced.length, found].join("\t"));
