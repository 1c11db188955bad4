// The desk's state and the events merged into it.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {applyClock, applyMode, applyServerState, applySession, createDeskState, desk, mergeTrades, poolMatches,
        setPool, stockLabel, unwatchStock, watchStock, applyWatch} from '../desk_state.js';

const trade = (seq, filled_at, side = 'buy') => ({code: '600000', side, price: 10, volume: 100, filled_at, seq});

test('each state starts empty, and the page has one of its own', () => {
  const a = createDeskState(), b = createDeskState();
  a.fills.push(trade(0, '2010-01-05 09:31:00'));
  assert.equal(b.fills.length, 0);
  assert.equal(desk.fills.length, 0);
  assert.equal(desk.stopped, false);
});

test('trades told again (a list and an event, a stream read anew) are merged once', () => {
  const s = createDeskState();
  assert.deepEqual(mergeTrades(s, [trade(0, '2010-01-05 09:31:00')]).length, 1);
  // The account event's list of today's trades holds the fill too.
  assert.deepEqual(mergeTrades(s, [trade(undefined, '2010-01-05 09:31:00')]), []);
  // Two trades alike in every field are two when a list holds both.
  assert.equal(mergeTrades(s, [trade(0, '2010-01-05 09:31:00'), trade(1, '2010-01-05 09:31:00')]).length, 1);
  assert.equal(s.fills.length, 2);
  // Whatever order they come in, they are held in the order they were made.
  assert.equal(mergeTrades(s, [trade(3, '2010-01-05 10:10:00'), trade(2, '2010-01-05 10:00:00', 'sell')]).length, 2);
  assert.deepEqual(s.fills.map((f) => f.filled_at.slice(11)), ['09:31:00', '09:31:00', '10:00:00', '10:10:00']);
  // Another user signs in: the trades held were the other one's.
  applySession(s, {signed_in: true, user: 'other', account_state: 2, reason: ''});
  assert.deepEqual(s.fills, []);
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
  const session = {signed_in: true, user: 'trader', account_state: 2, reason: ''};
  const mode = {run_mode: 2, remaining_days: 4, period: {start: '2010-01-05', length: 5, days_left: 4},
                settings: {commission: 20}};
  applyServerState(s, {ok: true, session, mode, clock});
  assert.deepEqual([s.signedIn, s.user, s.remainingDays, s.moment, s.tradingPeriod.length, s.settings.commission],
                   [true, 'trader', 4, '2010-01-05 13:00:00', 5, 20]);
  applySession(s, {signed_in: false, account_state: 0, reason: '请先登录'});
  applyMode(s, {run_mode: 0, remaining_days: 0, period: null, settings: null});
  assert.deepEqual([s.signedIn, s.user, s.accountReason, s.tradingPeriod, s.settings], [false, '', '请先登录', null, null]);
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
  // The list is the server's: a "watch" event sets it whole.
  applyWatch(s, {codes: ['600036', '600000'], rows: [{code: '600036', quoted: true, traded: true, last: 1}], damage: ''});
  assert.equal(watchStock(s, '600036'), false);  // listed: watched, not to be added
  assert.equal(watchStock(s, '000001'), true);   // not listed: the page adds it
  assert.deepEqual([s.watched, s.watch, s.watchRows.length], ['000001', ['600036', '600000'], 1]);
  unwatchStock(s, '600036');
  assert.deepEqual(s.watch, ['600000']);
  applyWatch(s, {codes: [], rows: [], damage: '自选文件已损坏'});
  assert.deepEqual([s.watch, s.watchRows, s.watchDamage], [[], [], '自选文件已损坏']);
});
