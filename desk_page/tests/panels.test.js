// The panels' own figures, worked out apart from the page.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {bookRows} from '../quote_view.js';
import {positionGain} from '../account_view.js';
import {allVolume} from '../ticket_view.js';

test('the book reads from the fifth ask down to the fifth bid', () => {
  const level = (price) => ({price, volume: 100});
  const q = {asks: [10.01, 10.02, 10.03, 10.04, 10.05].map(level), bids: [10, 9.99, 9.98, 9.97, 0].map(level)};
  assert.deepEqual(bookRows(q).map((r) => [r.name, r.level.price]), [
    ['卖5', 10.05], ['卖4', 10.04], ['卖3', 10.03], ['卖2', 10.02], ['卖1', 10.01],
    ['买1', 10], ['买2', 9.99], ['买3', 9.98], ['买4', 9.97], ['买5', 0]]);
});

test('a position\'s gain and the ticket\'s "all" volume', () => {
  assert.equal(positionGain({price: 10.5, cost: 10, volume: 300}), 150);
  assert.equal(positionGain({price: 9.5, cost: 10, volume: 100}), -50);
  assert.equal(allVolume({buyable: 3100, sellable: 200}, 'buy'), 3100);
  assert.equal(allVolume({buyable: 3100, sellable: 200}, 'sell'), 200);
});
