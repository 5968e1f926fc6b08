// String building and formatting.
const parts = [];
for (let i = 1; i <= 200000; i++) {
  parts.push(i + ":" + (i / 7).toFixed(2).padStart(5, "0") + ";");
}
const s = parts.join("");
let acc = "";
for (let i = 0; i < 20000; i++) acc = acc + "x";
console.log(s.length + "\t" + acc.length + "\t" + s.substring(0, 20));
