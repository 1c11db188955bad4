// The desk's state and the events merged into it.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {applyClock, applyServerState, createDeskState, desk, mergeFill, poolMatches, setFills, setPool, stockLabel,
        unwatchStock, watchStock} from '../desk_state.js';

const trade = (seq, filled_at, side = 'buy') => ({code: '600000', side, price: 10, volume: 100, filled_at, seq});

test('each state starts empty, and the page has one of its own', () => {
  const a = createDeskState(), b = createDeskState();
  a.fills.push(trade(0, '2010-01-05 09:31:00'));
  assert.equal(b.fills.length, 0);
  assert.equal(desk.fills.length, 0);
  assert.equal(desk.stopped, false);
});

test('a fill that arrives again after the stream reconnects is merged once', () => {
  const s = createDeskState();
  assert.equal(mergeFill(s, trade(0, '2010-01-05 09:31:00')), true);
  // The stream broke and was opened anew; the same fill comes again.
  assert.equal(mergeFill(s, trade(0, '2010-01-05 09:31:00')), false);
  assert.equal(s.fills.length, 1);
  // Two trades alike in every field but their place are two fills.
  assert.equal(mergeFill(s, trade(1, '2010-01-05 09:31:00')), true);
  assert.deepEqual(s.fills.map((f) => f.seq), [0, 1]);
});

test('fills merge by their place in the history, whatever order they come in', () => {
  const s = createDeskState();
  setFills(s, [trade(undefined, '2010-01-05 09:31:00'), trade(undefined, '2010-01-05 09:40:00', 'sell')]);
  assert.deepEqual(s.fills.map((f) => [f.seq, f.side]), [[0, 'buy'], [1, 'sell']]);
  // The history read already held the second trade when its event came.
  assert.equal(mergeFill(s, trade(1, '2010-01-05 09:40:00', 'sell')), false);
  // A fill after a gap (the one at place 2 was missed), then the missed one.
  assert.equal(mergeFill(s, trade(3, '2010-01-05 10:10:00')), true);
  assert.equal(mergeFill(s, trade(2, '2010-01-05 10:00:00')), true);
  assert.deepEqual(s.fills.map((f) => f.seq), [0, 1, 2, 3]);
  // A new history (another user signed in) replaces them all.
  setFills(s, [trade(undefined, '2010-01-06 09:35:00')]);
  assert.deepEqual(s.fills.map((f) => [f.seq, f.filled_at]), [[0, '2010-01-06 09:35:00']]);
  // A fill without a place (an older server) is new at the end.
  assert.equal(mergeFill(s, {...trade(undefined, '2010-01-06 09:40:00')}), true);
  assert.deepEqual(s.fills.map((f) => f.seq), [0, 1]);
});

test('a clock event and the state answer set the replay\'s figures', () => {
  const s = createDeskState();
  const clock = {run_mode: 2, playing: true, seconds: 7200, speed: 10, moment: '2010-01-05 13:00:00',
                 day_ended: false, days_started: 3};
  applyClock(s, clock);
  assert.deepEqual([s.runMode, s.playing, s.seconds, s.speed, s.moment, s.dayEnded, s.daysStarted],
                   [2, true, 7200, 10, '2010-01-05 13:00:00', false, 3]);
  applyClock(s, {...clock, moment: undefined, day_ended: true, playing: false});
  assert.deepEqual([s.moment, s.dayEnded, s.playing], ['', true, false]);
  applyServerState(s, {ok: true, signed_in: true, user: 'trader', remaining_days: 4, clock});
  assert.deepEqual([s.signedIn, s.user, s.remainingDays, s.moment], [true, 'trader', 4, '2010-01-05 13:00:00']);
  applyServerState(s, {ok: true, signed_in: false, clock});
  assert.deepEqual([s.signedIn, s.user], [false, '']);
});

test('the pool, its search, the labels and the watch list', () => {
  const s = createDeskState();
  setPool(s, [{code: '600000', name: '浦发银行'}, {code: '600036', name: '招商银行'}, {code: '000001', name: '平安银行'}]);
  const codes = (q, limit) => poolMatches(s, q, limit).map((x) => x.code);
  assert.deepEqual(codes(''), ['600000', '600036', '000001']);
  assert.deepEqual(codes(' 6000 '), ['600000', '600036']);
  assert.deepEqual(codes('招商'), ['600036']);
  assert.deepEqual(codes('银行', 2), ['600000', '600036']);
  assert.deepEqual(codes('999'), []);
  assert.equal(stockLabel(s, '600000'), '600000 浦发银行');
  assert.equal(stockLabel(s, '688001'), '688001');
  assert.equal(watchStock(s, '600036'), true);
  assert.equal(watchStock(s, '600000'), true);
  assert.equal(watchStock(s, '600036'), false);  // already listed: watched, not listed twice
  assert.deepEqual([s.watched, s.watch], ['600036', ['600036', '600000']]);
  unwatchStock(s, '600036');
  assert.deepEqual(s.watch, ['600000']);
});
