// The replay's times: the exchange's clock around the lunch break and the
// day's end, and the chart's seconds.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {chartTime, dayOf, sessionTime} from '../times.js';

test('trading seconds read as the exchange clock, around the lunch break and the day end', () => {
  const cases = [
    [0, '09:30'], [59, '09:30'], [60, '09:31'],
    [7140, '11:29'], [7199, '11:29'],
    [7200, '13:00'],  // 11:30 and 13:00 are one moment of trading time
    [7259, '13:00'], [7260, '13:01'],
    [14340, '14:59'], [14399, '14:59'], [14400, '15:00'],
    [20000, '15:00'],  // past the end: the end
    [-30, '09:30'],    // before the start: the start
  ];
  for (const [seconds, shown] of cases) assert.equal(sessionTime(seconds), shown, `${seconds} s`);
});

test('a moment and a day become UTC seconds, so the chart shows the exchange clock', () => {
  assert.equal(chartTime('2010-01-05'), Date.UTC(2010, 0, 5) / 1000);
  assert.equal(chartTime('2010-01-05 09:30:00'), Date.UTC(2010, 0, 5, 9, 30) / 1000);
  // The lunch break is an hour and a half of chart time with no bars.
  assert.equal(chartTime('2010-01-05 13:00:00') - chartTime('2010-01-05 11:30:00'), 5400);
  // The day's end comes before the next day's start.
  assert.ok(chartTime('2010-01-05 15:00:00') < chartTime('2010-01-06 09:30:00'));
  assert.equal(chartTime('2010-12-31 15:00:00') + 18.5 * 3600, chartTime('2011-01-01 09:30:00'));
  assert.equal(dayOf('2010-01-05 10:30:00'), '2010-01-05');
});
