// Finding a stock by what a trader types: its code, or the pinyin
// initials of its name ("yyfz" for 昀野纺织), or a part of the name. Pure
// functions: the readings of a character come from the function given
// (the page's from the pinyin package, wizard.js), so that the unit tests
// run them in Node.

// A character's readings as initials, from `pinyin` (the pinyin package's
// function): a Chinese character each of its readings' first letters (行:
// h and x), a letter or digit itself in lower case, anything else none.
export function makeInitials(pinyin) {
  return (c) => {
    if (/[0-9a-z]/i.test(c)) return [c.toLowerCase()];
    if (!/[\u3400-\u9fff\uf900-\ufaff]/.test(c)) return [];
    const readings = pinyin(c, {pattern: 'first', toneType: 'none', multiple: true, type: 'array'});
    return [...new Set(readings.map((r) => String(r).toLowerCase()).filter((r) => /^[a-z]$/.test(r)))];
  };
}

// A name's keys: for each of its characters that has a reading, the set
// of its initials (a character without one, such as '*', is passed by).
export const nameKeys = (name, initialsOf) =>
  [...String(name)].map(initialsOf).filter((k) => k.length);

// Whether `query` (lower-case letters and digits) is the initials of a
// run of the name's characters, each by any of its readings; 0 none,
// 1 from a later character, 2 from the first.
function initialsMatch(keys, query) {
  for (let start = 0; start + query.length <= keys.length; ++start) {
    let k = 0;
    while (k < query.length && keys[start + k].includes(query[k])) ++k;
    if (k === query.length) return start === 0 ? 2 : 1;
  }
  return 0;
}

// The pool's stocks (`{code, name}`) that `query` finds, best first: codes
// that begin with it, names whose initials begin with it, then codes or
// names that hold it, and initials of a later run of the name; in pool
// order within each. At most `limit`. `keysOf(stock)` answers nameKeys of
// the stock's name (the caller keeps them). An empty query finds nothing.
export function searchStocks(pool, query, keysOf, limit = 50) {
  const q = String(query).trim().toLowerCase();
  if (!q) return [];
  const letters = /^[0-9a-z]+$/.test(q);
  const ranked = [];
  pool.forEach((s, i) => {
    let rank = 0;
    if (s.code.startsWith(q)) rank = 5;
    else {
      const initials = letters ? initialsMatch(keysOf(s), q) : 0;
      if (initials === 2) rank = 4;
      else if (s.code.includes(q) || s.name.toLowerCase().includes(q)) rank = 3;
      else if (initials === 1) rank = 2;
    }
    if (rank) ranked.push({s, rank, i});
  });
  ranked.sort((a, b) => b.rank - a.rank || a.i - b.i);
  return ranked.slice(0, limit).map((r) => r.s);
}
