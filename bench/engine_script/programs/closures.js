// Closures and upvalues.
function counter() {
  let n = 0;
  return function (step) { n = n + step; return n; };
}
let total = 0;
for (let i = 1; i <= 100000; i++) {
  const c = counter();
  c(1); c(2);
  total = total + c(i % 5);
}
const acc = counter();
for (let i = 1; i <= 1000000; i++) acc(1);
const adders = [];
for (let i = 1; i <= 1000; i++) adders.push(function (x) { return x + i; });
let s = 0;
for (let r = 1; r <= 300; r++) {
  for (let i = 0; i < adders.length; i++) s = adders[i](s) % 1000003;
}
console.log(total + "\t" + acc(0) + "\t" + s);
