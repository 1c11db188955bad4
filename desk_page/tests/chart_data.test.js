// What the charts draw: bars, moving averages, the time-share line, fill
// markers, indicator points and the fund curve.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {barReadout, barRequest, chartBars, fillMarkers, fundPoints, indicatorPoints, movingAverage, timeShareLines,
        visibleRange, mergeBars, pointsFrom} from '../chart_data.js';
import {chartTime} from '../times.js';

// Five-minute bars of a day, stamped with their periods' ends, as the
// server answers them; `closes` gives their number and closes.
function answerBars(day, stamps, closes) {
  return stamps.map((t, i) => ({time: `${day} ${t}:00`, open: closes[i], high: closes[i] + 1, low: closes[i] - 1,
                                close: closes[i], volume: 100 * (i + 1), amount: 100 * (i + 1) * closes[i]}));
}
const morning = ['09:35', '09:40', '09:45', '09:50', '09:55'];

test('the bars requested for each period', () => {
  assert.deepEqual(barRequest('line'), {period: 0, count: 1});
  assert.deepEqual(barRequest(0), {period: 0, count: 2});
  assert.deepEqual(barRequest(1), {period: 1, count: 5});
  assert.deepEqual(barRequest(5), {period: 5, count: 120});
  assert.deepEqual(barRequest(6), {period: 6, count: 120});
});

test('a moving average has a point from its window\'s last bar on, none when the bars are fewer', () => {
  const bars = chartBars(answerBars('2010-01-05', morning, [10, 11, 12, 13, 14]), 1);
  assert.deepEqual(movingAverage(bars, 6), []);
  assert.deepEqual(movingAverage([], 5), []);
  assert.deepEqual(movingAverage(bars, 5), [{time: bars[4].time, value: 12}]);
  assert.deepEqual(movingAverage(bars, 3).map((p) => [p.time, p.value]),
                   [[bars[2].time, 11], [bars[3].time, 12], [bars[4].time, 13]]);
  assert.deepEqual(movingAverage(bars, 1).map((p) => p.value), [10, 11, 12, 13, 14]);
});

test('the time-share line keeps the last day only, and its average starts at the close', () => {
  const answer = [...answerBars('2010-01-04', ['14:59', '15:00'], [9, 9]),
                  ...answerBars('2010-01-05', ['09:31', '09:32', '09:33'], [10, 12, 11])];
  answer[2].volume = 0;  // nothing traded in the day's first minute
  answer[2].amount = 0;
  const bars = chartBars(answer, 'line');
  assert.deepEqual(bars.map((b) => b.day), ['2010-01-05', '2010-01-05', '2010-01-05']);
  const {line, average} = timeShareLines(bars);
  // The day's whole axis: 9:30 (the opening, the first bar's open), the
  // bars so far, and whitespace up to 15:00 across a closed lunch break.
  assert.equal(line.length, 241);
  assert.equal(average.length, 241);
  assert.deepEqual(line.slice(0, 5).map((p) => p.value), [10, 10, 12, 11, undefined]);
  // 200 shares at 12, then 300 at 11: (2400 + 3300) / 500.
  assert.deepEqual(average.slice(0, 4).map((p) => p.value), [10, 10, 12, 5700 / 500]);
  const clock = (p) => new Date(p.time * 1000).toISOString().slice(11, 16);
  assert.deepEqual([0, 1, 120, 121, 240].map((i) => clock(line[i])), ['09:30', '09:31', '11:30', '13:01', '15:00']);
  assert.equal(timeShareLines([]).line.length, 0);
  // Candles keep every day.
  assert.equal(chartBars(answer, 0).length, 5);
});

test('fill markers: both sides on one bar, the bar a fill belongs to, and what has none', () => {
  const bars = chartBars([...answerBars('2010-01-04', ['14:55', '15:00'], [9, 9]),
                          ...answerBars('2010-01-05', ['09:35', '09:40', '11:30', '13:05'], [10, 11, 12, 13])], 1);
  const fill = (filled_at, side, code = '600000') => ({code, side, filled_at, price: 10.5, volume: 100});
  const fills = [
    fill('2010-01-05 09:36:12', 'sell'),       // both on the 9:40 bar
    fill('2010-01-05 09:37:00', 'buy'),
    fill('2010-01-05 09:35:00', 'buy'),        // at a bar's stamp: that bar
    fill('2010-01-05 11:30:00', 'sell'),       // the morning's last second: its last bar
    fill('2010-01-05 13:00:03', 'buy'),        // after the lunch break: the afternoon's first bar
    fill('2010-01-05 13:06:00', 'buy'),        // after the last bar: none yet
    fill('2010-01-04 16:00:00', 'buy'),        // after a day's last bar: not on the next day's first
    fill('2010-01-05 09:38:00', 'buy', '000001'),  // another stock
  ];
  const markers = fillMarkers(fills, bars, '600000', 1);
  const at = (t) => chartTime('2010-01-05 ' + t);
  assert.deepEqual(markers.map((m) => [m.time, m.position, m.shape, m.text]), [
    [at('09:35:00'), 'atPriceBottom', 'arrowUp', 'B 10.50'],
    [at('09:40:00'), 'atPriceBottom', 'arrowUp', 'B 10.50'],
    [at('09:40:00'), 'atPriceTop', 'arrowDown', 'S 10.50'],
    [at('11:30:00'), 'atPriceTop', 'arrowDown', 'S 10.50'],
    [at('13:05:00'), 'atPriceBottom', 'arrowUp', 'B 10.50'],
  ]);
  assert.notEqual(markers[1].color, markers[2].color);
  assert.ok(markers.every((m) => m.price === 10.5));
  assert.deepEqual(fillMarkers(fills, [], '600000', 1), []);
});

test('fill markers on daily bars go by the day', () => {
  const bars = chartBars([{time: '2010-01-04', open: 9, high: 9, low: 9, close: 9, volume: 1, amount: 9},
                          {time: '2010-01-05', open: 9, high: 9, low: 9, close: 9, volume: 1, amount: 9}], 5);
  const fills = [{code: '600000', side: 'buy', filled_at: '2010-01-05 14:59:59', price: 9},
                 {code: '600000', side: 'sell', filled_at: '2010-01-05 09:30:03', price: 9.1},
                 {code: '600000', side: 'sell', filled_at: '2010-01-06 09:30:03', price: 9.2}];
  assert.deepEqual(fillMarkers(fills, bars, '600000', 5).map((m) => [m.time, m.text]),
                   [[chartTime('2010-01-05'), 'B 9.00'], [chartTime('2010-01-05'), 'S 9.10']]);
});

test('fill markers: one per bar and side with the count and the average price, on the adjusted scale', () => {
  const day = (time, close) => ({time, open: close, high: close, low: close, close, volume: 1, amount: close});
  const daily = chartBars([day('2010-01-07', 16), day('2010-01-08', 16.2), day('2010-01-11', 21)], 5);
  const fill = (filled_at, side, price, volume) => ({code: '600000', side, filled_at, price, volume});
  const fills = [
    fill('2010-01-07 09:40:00', 'buy', 33.74, 100),   // the bonus of the 11th halved the prices before it
    fill('2010-01-07 10:10:00', 'buy', 33.50, 300),
    fill('2010-01-07 13:30:00', 'buy', 34.10, 100),
    fill('2010-01-07 14:00:00', 'sell', 34.00, 200),
    fill('2010-01-08 10:00:00', 'sell', 32.40, 100),
    fill('2010-01-11 10:00:00', 'buy', 21.00, 100),    // on the ex-date itself: unmoved
  ];
  const factors = {'2010-01-07': 0.5, '2010-01-08': 0.5};
  const shown = (period, bars) => fillMarkers(fills, bars, '600000', period, factors, 2)
    .map((m) => [m.time, m.position, m.price, m.text]);
  // (33.74 x 100 + 33.50 x 300 + 34.10 x 100) / 500 = 33.668, halved 16.834
  assert.deepEqual(shown(5, daily), [
    [chartTime('2010-01-07'), 'atPriceBottom', 16.83, 'B×3 均16.83'],
    [chartTime('2010-01-07'), 'atPriceTop', 17, 'S 17.00'],
    [chartTime('2010-01-08'), 'atPriceTop', 16.2, 'S 16.20'],
    [chartTime('2010-01-11'), 'atPriceBottom', 21, 'B 21.00'],
  ]);
  // A week's bar takes every fill of its days, each day by its own factor.
  const weekly = chartBars([day('2010-01-08', 16.2), day('2010-01-15', 21)], 6);
  assert.deepEqual(shown(6, weekly), [
    [chartTime('2010-01-08'), 'atPriceBottom', 16.83, 'B×3 均16.83'],
    [chartTime('2010-01-08'), 'atPriceTop', 16.73, 'S×2 均16.73'],
    [chartTime('2010-01-15'), 'atPriceBottom', 21, 'B 21.00'],
  ]);
  // Unadjusted (no factors): the prices paid.
  assert.deepEqual(fillMarkers(fills, daily, '600000', 5, {}, 2)[0].price, 33.67);
  // Free replay shows none of the trading mode's fills.
  assert.deepEqual(fillMarkers(fills, daily, '600000', 5, factors, 1), []);
});

test('indicator points leave out the warm-up and what lies before the first bar shown', () => {
  const times = ['2010-01-05 09:35:00', '2010-01-05 09:40:00', '2010-01-05 09:45:00', '2010-01-05 09:50:00'];
  const first = chartTime('2010-01-05 09:40:00');
  assert.deepEqual(indicatorPoints(times, [null, null, 1.5, -0.5], first),
                   [{time: chartTime(times[2]), value: 1.5}, {time: chartTime(times[3]), value: -0.5}]);
  assert.deepEqual(indicatorPoints(times, [7, 8, 9, 0], first).map((p) => p.value), [8, 9, 0]);
});

test('the fund curve rises in time even when a new period starts on an earlier day', () => {
  const day = (d) => chartTime(d);
  assert.deepEqual(fundPoints([100, 101, 99, 98], ['2010-01-05', '2010-01-06', '2010-01-04', '2010-01-08']), [
    {time: day('2010-01-05'), value: 100}, {time: day('2010-01-06'), value: 101},
    {time: day('2010-01-07'), value: 99},  // its own date lies before: the day after the last point
    {time: day('2010-01-08'), value: 98}]);
  // Without dates, one day apart.
  assert.deepEqual(fundPoints([1, 2], undefined).map((p) => p.time), [86400, 2 * 86400]);
  assert.deepEqual(fundPoints([], []), []);
});

test('a fitted chart shows its last 240 intraday or 120 daily bars, all of them when fewer', () => {
  assert.equal(visibleRange(240, 1), null);
  assert.deepEqual(visibleRange(241, 1), {from: 1, to: 243});
  assert.equal(visibleRange(120, 5), null);
  assert.deepEqual(visibleRange(300, 6), {from: 180, to: 302});
  assert.equal(visibleRange(0, 'line'), null);
});

test('a bars event: the last bar sent again and the newer ones update the series, a full one replaces it', () => {
  const bar = (time, close) => ({time, open: close, high: close, low: close, close, volume: 1, amount: close});
  const held = [bar(60, 10), bar(120, 11), bar(180, 12)];
  // The last bar grew, and a new one began.
  let m = mergeBars(held, [bar(180, 12.5), bar(240, 13)], false);
  assert.deepEqual([m.bars.map((b) => b.close), m.from, m.full], [[10, 11, 12.5, 13], 2, false]);
  assert.deepEqual(held.map((b) => b.close), [10, 11, 12]);  // what the chart held is not changed in place
  // Nothing new; then a full series (another day).
  m = mergeBars(held, [], false);
  assert.deepEqual([m.bars, m.from, m.full], [held, 3, false]);
  m = mergeBars(held, [bar(30, 9)], true);
  assert.deepEqual([m.bars.map((b) => b.time), m.from, m.full], [[30], 0, true]);
  // An update reaching back before every bar held draws anew; so does the first.
  assert.equal(mergeBars(held, [bar(10, 9), bar(60, 10)], false).full, true);
  assert.equal(mergeBars([], [bar(60, 10)], false).full, true);
  assert.deepEqual(pointsFrom([{time: 60}, {time: 120}, {time: 180}], 120), [{time: 120}, {time: 180}]);
});

test('the readout of a bar: its time, prices, change from the bar before (the first bar from the reference)', () => {
  const bars = chartBars(answerBars('2010-01-05', ['09:35', '09:40'], [10, 11]), 1);
  const r = barReadout(bars, 1, 1, 0);
  assert.equal(r.time, '2010-01-05 09:40');
  assert.deepEqual([r.open, r.high, r.low, r.close, r.volume, r.amount], [11, 12, 10, 11, 200, 2200]);
  assert.equal(r.change, 1);
  assert.ok(Math.abs(r.changePercent - 10) < 1e-9);
  assert.equal(barReadout(bars, 0, 1, 8).change, 2);
  assert.equal(barReadout(bars, 0, 1, 0).change, null);  // no reference known
  assert.equal(barReadout(bars, 2, 1), null);
  const daily = chartBars([{time: '2010-01-13', open: 1, high: 1, low: 1, close: 1, volume: 1, amount: 1}], 5);
  assert.equal(barReadout(daily, 0, 5).time, '2010-01-13');
});
