// What the charts draw, worked out from the server's answers. Pure
// functions: no page, no chart library; the unit tests run them in Node.
// The chart view (chart_view.js) hands their results to the library.
import {chartTime, dayOf} from './times.js';

// The chart's periods as the server numbers them (0 one minute ... 4 sixty
// minutes, 5 daily, 6 weekly), and 'line' for the day's time-share line.
export const timeSharePeriod = 'line';
export const dailyPeriod = (period) => period === 5 || period === 6;
export const movingAverageWindows = [5, 10, 20];

// How much of a chart to ask for: days of intraday bars (so that the days
// before today show at 9:30 too), bars of daily and weekly ones. The
// time-share line asks for today's one-minute bars.
export function barRequest(period) {
  if (period === timeSharePeriod) return {period: 0, count: 1};
  return {period, count: [2, 5, 10, 20, 20, 120, 120][period] || 0};
}

// The server's bars as the chart's: the time as chart seconds, and the day
// each bar belongs to. The time-share line keeps only the last day's.
export function chartBars(answerBars, period) {
  let bars = answerBars.map((b) => ({time: chartTime(b.time), open: b.open, high: b.high, low: b.low,
                                     close: b.close, volume: b.volume, amount: b.amount, day: dayOf(b.time)}));
  if (period === timeSharePeriod && bars.length) {
    const last = bars[bars.length - 1].day;
    bars = bars.filter((b) => b.day === last);
  }
  return bars;
}

// The time-share view's fixed axis for `day` ("YYYY-MM-DD"): 241 chart
// times, the opening at 9:30 and the one-minute bars ending 9:31 to 11:30
// and 13:01 to 15:00 (the lunch break has no point of its own).
export function timeShareAxis(day) {
  const base = chartTime(day);
  const times = [base + (9 * 60 + 30) * 60];
  for (let m = 1; m <= 120; ++m) times.push(base + (9 * 60 + 30 + m) * 60);
  for (let m = 1; m <= 120; ++m) times.push(base + (13 * 60 + m) * 60);
  return times;
}

// The time-share line over the day's axis: at 9:30 the opening (the first
// bar's open), then the last price of each minute; and the day's average
// price so far (amount over volume; the close while nothing has traded
// yet). Minutes still to come are whitespace points (a time without a
// value), so the axis stays the whole day's. `bars` are one day's
// one-minute bars; a bar off the axis is not shown.
export function timeShareLines(bars) {
  if (!bars.length) return {line: [], average: []};
  const axis = timeShareAxis(bars[0].day);
  const at = new Map(bars.map((b) => [b.time, b]));
  let volume = 0, amount = 0;
  const line = [], average = [];
  axis.forEach((t, i) => {
    const b = at.get(t);
    if (b) {
      volume += b.volume;
      amount += b.amount;
      line.push({time: t, value: b.close});
      average.push({time: t, value: volume ? amount / volume : b.close});
    } else if (i === 0 && bars[0].time <= axis[1]) {
      line.push({time: t, value: bars[0].open});
      average.push({time: t, value: bars[0].open});
    } else {
      line.push({time: t});
      average.push({time: t});
    }
  });
  return {line, average};
}

// The simple moving average of the closes over `n` bars: one point per bar
// from the n-th on, none while fewer than `n` bars are there.
export function movingAverage(bars, n) {
  const out = [];
  let sum = 0;
  bars.forEach((b, i) => {
    sum += b.close;
    if (i >= n) sum -= bars[i - n].close;
    if (i >= n - 1) out.push({time: b.time, value: sum / n});
  });
  return out;
}

// Volume bars coloured by the bar's direction (red up, green down, as the
// exchange's screens show them).
export const upColor = '#e5484d';
export const downColor = '#2fb06a';
export function volumeBars(bars) {
  return bars.map((b) => ({time: b.time, value: b.volume,
                           color: b.close >= b.open ? 'rgba(229,72,77,0.6)' : 'rgba(47,176,106,0.6)'}));
}

// The account's fills of stock `code` as markers on `bars` (rising times).
// A bar is stamped with the end of its period: a fill belongs to the first
// bar stamped at or after it, and on an intraday chart only to a bar of its
// own day (a fill after the last bar, or on a day the chart lacks, has no
// marker). One marker per bar and side: the count of its fills and their
// average price (by volume), at that price on the chart's own scale: a
// price paid on a day the adjustment moved is multiplied by that day's
// factor (`factors`, "YYYY-MM-DD" -> adjusted over unadjusted close, the
// whole series' price_factors; missing days are unmoved). Buys point up
// from below their price, sells down from above. Free replay (`runMode` 1)
// shows none: the fills are the trading mode's.
// Markers stand over the candles: their colours differ from the candles'
// red and green and from the moving averages', so that the text reads on
// either.
const buyMarkColor = '#ffa94d';
const sellMarkColor = '#74c0fc';
export function fillMarkers(fills, bars, code, period, factors = {}, runMode = 2) {
  if (!bars.length || runMode === 1) return [];
  const daily = dailyPeriod(period);
  const groups = new Map();  // "time|side" -> {time, buy, count, volume, value}
  for (const f of fills) {
    if (f.code !== code) continue;
    const day = dayOf(f.filled_at);
    const t = chartTime(daily ? day : f.filled_at);
    const bar = bars.find((b) => b.time >= t);
    if (!bar || (!daily && bar.day !== day)) continue;
    const buy = f.side === 'buy';
    const key = bar.time + '|' + f.side;
    const g = groups.get(key) || {time: bar.time, buy, count: 0, volume: 0, value: 0};
    const volume = Number(f.volume) > 0 ? Number(f.volume) : 1;
    g.count += 1;
    g.volume += volume;
    g.value += Number(f.price) * (factors[day] || 1) * volume;
    groups.set(key, g);
  }
  const markers = [...groups.values()].map((g) => {
    const price = Math.round(g.value / g.volume * 100) / 100;
    const side = g.buy ? 'B' : 'S';
    return {time: g.time, position: g.buy ? 'atPriceBottom' : 'atPriceTop', price, color: g.buy ? buyMarkColor : sellMarkColor,
            shape: g.buy ? 'arrowUp' : 'arrowDown',
            text: (g.count > 1 ? `${side}×${g.count} 均` : side + ' ') + price.toFixed(2)};
  });
  // Buys before sells on one bar: the order stays the same from one drawing
  // to the next.
  return markers.sort((a, b) => a.time - b.time || (a.position < b.position ? -1 : 1));
}

// An indicator's line as chart points: its values at the answer's times,
// without the warm-up (null) values and without the points before the
// first bar shown (the server computes over more bars than it shows).
export function indicatorPoints(times, values, firstTime) {
  const points = [];
  values.forEach((v, k) => {
    const t = chartTime(times[k]);
    if (v !== null && t >= firstTime) points.push({time: t, value: v});
  });
  return points;
}

// The fund curve by its replay dates. A trading period that starts on a
// day earlier than the last point's starts a new stretch of the line: the
// chart needs rising times, so a point whose date is not after the one
// before takes the day after it. A point without a date does too.
export function fundPoints(points, dates) {
  let last = 0;
  return points.map((value, i) => {
    const d = dates && dates[i];
    let t = d ? chartTime(d) : last + 86400;
    if (t <= last) t = last + 86400;
    last = t;
    return {time: t, value};
  });
}

// How much of a newly fitted chart to show: the last `span` bars (120 of
// daily and weekly ones, 240 of intraday ones), or all of them when fewer.
// Null: fit the whole chart.
export function visibleRange(count, period) {
  const span = dailyPeriod(period) ? 120 : 240;
  return count <= span ? null : {from: count - span, to: count + 2};
}

// A "bars" event (or the "view" answer's bars) applied to the bars the
// chart holds (chartBars' form, rising times). A full series replaces
// them. Otherwise the event holds the bar sent last (it grows while its
// period runs) and those after it: they replace the held bars from that
// time on. `from` is the index of the first bar that changed, for the
// series' update; `full` says the chart must be drawn anew (also when the
// event reaches back before every bar held).
export function mergeBars(held, incoming, full) {
  if (full) return {bars: incoming.slice(), from: 0, full: true};
  if (!incoming.length) return {bars: held, from: held.length, full: false};
  const first = incoming[0].time;
  let keep = held.length;
  while (keep > 0 && held[keep - 1].time >= first) --keep;
  if (keep === 0 && held.length) return {bars: incoming.slice(), from: 0, full: true};
  return {bars: held.slice(0, keep).concat(incoming), from: keep, full: keep === 0};
}

// The points of a line at or after `time` (what an update must redraw).
export const pointsFrom = (points, time) => points.filter((p) => p.time >= time);

// The figures of the bar at `index` for the chart's readout: its date and
// time ("2010-01-13 10:30", the date alone on a daily or weekly chart),
// open, high, low, close, the change and change % from the previous close
// (the bar before's close; `firstReference`, the day's previous close,
// for the first bar), volume and amount. Null when there is no such bar.
export function barReadout(bars, index, period, firstReference = 0) {
  const b = bars[index];
  if (!b) return null;
  const iso = new Date(b.time * 1000).toISOString();
  const time = dailyPeriod(period) ? iso.slice(0, 10) : iso.slice(0, 10) + ' ' + iso.slice(11, 16);
  const reference = index > 0 ? bars[index - 1].close : firstReference;
  const change = reference > 0 ? b.close - reference : null;
  return {time, open: b.open, high: b.high, low: b.low, close: b.close, change,
          changePercent: change === null ? null : change / reference * 100, volume: b.volume, amount: b.amount};
}
