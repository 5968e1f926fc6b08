// Numeric loops.
let sum = 0;
for (let i = 1; i <= 3000000; i++) {
  sum = sum + (i * i) % 7;
}
let x = 0.0;
for (let i = 1; i <= 1000000; i++) {
  x = x + i / 3.0;
}
console.log(sum + "\t" + x.toFixed(1));
