// Finding stocks by code and by the pinyin initials of their names, with
// the pinyin package the page loads (its Node entry, the same data).
import test from 'node:test';
import assert from 'node:assert/strict';
import {pinyin} from 'pinyin-pro';
import {makeInitials, nameKeys, searchStocks} from '../stock_search.js';

const initialsOf = makeInitials(pinyin);
const pool = [
  {code: '600000', name: '昀野纺织'},
  {code: '600004', name: '银行科技'},
  {code: '000001', name: '*ST长远'},
  {code: '600016', name: '远行纺织'},
];
const keys = new Map(pool.map((s) => [s.name, nameKeys(s.name, initialsOf)]));
const find = (q, limit) => searchStocks(pool, q, (s) => keys.get(s.name), limit).map((s) => s.code);

test('a character has the initials of each of its readings', () => {
  assert.deepEqual(initialsOf('行').sort(), ['h', 'x']);
  assert.deepEqual(initialsOf('昀'), ['y']);
  assert.deepEqual(initialsOf('S'), ['s']);
  assert.deepEqual(initialsOf('*'), []);
  assert.deepEqual(nameKeys('*ST长远', initialsOf).length, 4);
});

test('the matches of a query, best first', () => {
  const cases = [
    ['yyfz', ['600000']],                       // the whole name's initials
    ['YYFZ', ['600000']],                       // typed in capitals
    ['yhkj', ['600004']],                       // 行 read as hang
    ['yxkj', ['600004']],                       // and as xing
    ['yx', ['600004', '600016']],               // both names begin so
    ['fz', ['600000', '600016']],               // a later run of the name
    ['xfz', ['600016']],                        // 行 as x, then 纺织
    ['hfz', ['600016']],
    ['600', ['600000', '600004', '600016']],    // codes that begin with it
    ['0016', ['600016']],                       // a part of a code
    ['stcy', ['000001']],                       // letters of the name count, '*' does not
    ['纺织', ['600000', '600016']],              // a part of the name
    ['zz', []],
    ['', []],
    ['  ', []],
  ];
  for (const [q, want] of cases) assert.deepEqual(find(q), want, q);
  // A code beginning with the query comes before initials that do.
  const mixed = [{code: '600001', name: '甲'}, {code: '000600', name: '乙'}, {code: '300001', name: '行六'}];
  const mixedKeys = (s) => nameKeys(s.name, initialsOf);
  assert.deepEqual(searchStocks(mixed, '6', mixedKeys).map((s) => s.code), ['600001', '000600']);
  assert.deepEqual(find('600', 2), ['600000', '600004']);
});
