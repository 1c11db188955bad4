// The chart panel: candlesticks or the time-share line of the watched
// stock with its moving averages, volume, the account's fills as markers
// and an indicator pane; and the fund curve in the account's tab. It draws
// with lightweight-charts (its standalone module, installed beside the
// page) what chart_data.js works out.
import * as LC from './lightweight-charts.standalone.production.mjs';
import {barReadout, barRequest, chartBars, dailyPeriod, downColor, fillMarkers, fundPoints, indicatorPoints, mergeBars, movingAverage,
        movingAverageWindows, pointsFrom, timeSharePeriod, timeShareLines, upColor, visibleRange,
        volumeBars} from './chart_data.js';
import {$} from './dom.js';
import {money, percent, volumeAxisText, volumeText, volumeUnitName} from './format.js';

const lineColors = ['#f5c542', '#c084fc', '#38bdf8', '#f97316'];
const timeShareSlots = 241;  // the time-share axis' points (chart_data.js)

// Chart seconds (the exchange's clock read as UTC, times.js) as text.
const isoOf = (t) => new Date(t * 1000).toISOString();
// The crosshair's time: "2010-01-13 10:30", or the date alone on a daily
// or weekly chart.
export const crosshairTime = (t, daily) => (daily ? isoOf(t).slice(0, 10) : isoOf(t).slice(0, 10) + ' ' + isoOf(t).slice(11, 16));
// The time axis' marks: the library's mark types 0-2 (year, month, day)
// fall where the day changes and show the date ("2010", "01-13"); the
// others the time of day.
export function tickMark(t, type, daily) {
  const iso = isoOf(t);
  if (type === 0) return iso.slice(0, 4);
  if (type <= 2 || daily) return iso.slice(5, 10);
  return iso.slice(11, 16);
}

// `api`: the command client (api_client.js); `state`: the desk's state.
// Returns the panel's operations and `series`, the library's objects (the
// browser test reads what they hold). The chart is the page's view of its
// stock: the "view" command sets it and answers the whole series, and the
// "bars" events then bring its newest bars, which the series' update
// draws; nothing here asks the server in answer to an event.
export function createChartPanel({api, state}) {
  const series = {};
  let bars = [];             // the bars shown, as chart_data.js makes them
  let fitted = false;        // the view was fitted to the stock, period and day shown
  let indicatorName = '';    // the indicator drawn, '' none
  let basePrice = 0;         // the previous close: the time-share view's base line
  let baseLine = null;
  let factors = {};          // the whole series' price_factors (chart_data.js fillMarkers)

  // The volume and indicator panes take a share of the chart's height, up
  // to their full size, so that the price pane keeps the larger part in a
  // small window too.
  // The shares are given as stretch factors, which the library divides the
  // height by: a pane's own height in pixels is not known until its first
  // layout, and a height set from it (setHeight) came out wrong for a pane
  // just added.
  function sizePanes() {
    const panes = series.main.panes();
    const height = $('chart').clientHeight;
    if (!height) return;  // hidden: sized when it is shown (the observer below)
    const volume = panes[1] ? Math.max(40, Math.min(110, Math.round(height * 0.18))) : 0;
    const indicator = panes[2] ? Math.max(50, Math.min(120, Math.round(height * 0.22))) : 0;
    panes[0].setStretchFactor(Math.max(1, height - volume - indicator));
    if (panes[1]) panes[1].setStretchFactor(volume);
    if (panes[2]) panes[2].setStretchFactor(indicator);
  }

  function make() {
    const common = {
      layout: {background: {color: '#171d24'}, textColor: '#d7dde4', fontFamily: 'Noto Sans CJK SC, sans-serif',
               panes: {separatorColor: '#26303b'}},
      grid: {vertLines: {color: '#1f2731'}, horzLines: {color: '#1f2731'}},
      localization: {locale: 'zh-CN', timeFormatter: (t) => crosshairTime(t, dailyPeriod(state.period))},
      timeScale: {timeVisible: true, secondsVisible: false, borderColor: '#26303b', maxBarSpacing: 30,
                  tickMarkFormatter: (t, type) => tickMark(t, type, dailyPeriod(state.period))},
      rightPriceScale: {borderColor: '#26303b'}, autoSize: true,
    };
    series.main = LC.createChart($('chart'), common);
    series.candles = series.main.addSeries(LC.CandlestickSeries, {
      upColor, downColor, borderUpColor: upColor, borderDownColor: downColor, wickUpColor: upColor, wickDownColor: downColor});
    series.line = series.main.addSeries(LC.LineSeries, {color: '#e6edf3', lineWidth: 1, visible: false});
    series.average = series.main.addSeries(LC.LineSeries, {color: '#f5c542', lineWidth: 1, visible: false});
    series.ma = movingAverageWindows.map((n, i) => ({n, series: series.main.addSeries(LC.LineSeries,
      {color: lineColors[i], lineWidth: 1, priceLineVisible: false, lastValueVisible: false})}));
    series.volume = series.main.addSeries(LC.HistogramSeries, {priceLineVisible: false,
      priceFormat: {type: 'custom', minMove: 1, formatter: (v) => volumeAxisText(v, state.volumeUnit)}}, 1);
    sizePanes();
    // Above the candles: a marker's text stands over the bars it belongs to.
    series.markers = LC.createSeriesMarkers(series.candles, [], {zOrder: 'aboveSeries'});
    series.indicator = [];
    // A chart that changes size keeps the newest bars in view while they
    // were (the library keeps the bar spacing, and a wider chart would
    // show blank room or older bars).
    let size = '';
    new ResizeObserver(([entry]) => {
      const now = `${Math.round(entry.contentRect.width)}x${Math.round(entry.contentRect.height)}`;
      if (now === size) return;
      size = now;
      sizePanes();
      if (fitted && !scrolledAway(shownBars())) showNewest();
    }).observe($('chart'));
    wireCrosshair();
    series.funds = LC.createChart($('funds_chart'), {...common, timeScale: {borderColor: '#26303b', timeVisible: false}});
    series.fundLine = series.funds.addSeries(LC.LineSeries, {color: '#3b82f6', lineWidth: 2});
  }

  // Every series of the price and volume panes (the indicator's are
  // removed and made anew).
  const priceSeries = () => [series.candles, series.line, series.average, series.volume, ...series.ma.map((m) => m.series)];

  function clear(reason) {
    $('chart_legend').textContent = reason || '';
    bars = [];
    priceSeries().forEach((s) => s.setData([]));
    series.markers.setMarkers([]);
    removeIndicator();
  }

  const timeShare = () => state.period === timeSharePeriod;
  const candle = ({time, open, high, low, close}) => ({time, open, high, low, close});

  // The readout: the figures of the bar under the crosshair, or of the
  // newest bar when there is none.
  let hovered = -1;          // the index in `bars` under the crosshair, -1 none
  let pointerOver = false;   // the pointer is over the chart
  let pinned = false;        // a click into the chart keeps the crosshair until Esc
  const valueAt = (s, time) => { const p = s.data().find((d) => d.time === time); return p ? p.value : undefined; };
  function legend() {
    const index = hovered >= 0 && hovered < bars.length ? hovered : bars.length - 1;
    const r = barReadout(bars, index, state.period, timeShare() || index === 0 ? basePrice : 0);
    if (!r) return void ($('chart_legend').textContent = '没有数据');
    const parts = [r.time, `开 ${money(r.open)}`, `高 ${money(r.high)}`, `低 ${money(r.low)}`, `收 ${money(r.close)}`,
                   r.change === null ? '涨跌 —' : `涨跌 ${r.change >= 0 ? '+' : ''}${money(r.change)} (${percent(r.changePercent)})`,
                   `量 ${volumeText(r.volume, state.volumeUnit)}${volumeUnitName(state.volumeUnit)}`, `额 ${(r.amount / 10000).toFixed(2)}万`];
    const t = bars[index].time;
    const lines = timeShare() ? [['均价', series.average]] : series.ma.map((m) => ['MA' + m.n, m.series]);
    for (const [title, s] of lines) {
      const v = valueAt(s, t);
      if (v !== undefined) parts.push(`${title} ${money(v)}`);
    }
    // (The time-share view has no indicator; a pane still there is the
    // view before's, about to go.)
    if (!timeShare()) series.indicator.forEach((s) => {
      const v = valueAt(s, t);
      if (v !== undefined) parts.push(`${s.options().title} ${v.toFixed(3)}`);
    });
    $('chart_legend').textContent = parts.join('  ');
  }

  // The crosshair on bar `index`, as the pointer would put it.
  function putCrosshair(index) {
    hovered = Math.min(Math.max(0, index), bars.length - 1);
    const b = bars[hovered];
    if (b) series.main.setCrosshairPosition(b.close, b.time, timeShare() ? series.line : series.candles);
    legend();
  }
  // The keys' work while the crosshair shows: ←/→ a bar, ↑/↓ zoom.
  const crosshairShown = () => pointerOver || pinned;
  function stepCrosshair(by) {
    if (bars.length) putCrosshair((hovered < 0 ? bars.length - 1 : hovered) + by);
  }
  function zoom(by) {
    const ts = series.main.timeScale();
    const spacing = ts.options().barSpacing;
    ts.applyOptions({barSpacing: Math.min(30, Math.max(1, by > 0 ? spacing * 1.25 : spacing / 1.25))});
  }
  function releaseCrosshair() {
    pinned = false;
    if (pointerOver) return;
    hovered = -1;
    series.main.clearCrosshairPosition();
    legend();
  }
  function wireCrosshair() {
    const el = $('chart');
    el.addEventListener('mouseenter', () => { pointerOver = true; });
    el.addEventListener('mouseleave', () => {
      pointerOver = false;
      if (!pinned) releaseCrosshair();
    });
    el.addEventListener('mousedown', () => { pinned = true; });
    series.main.subscribeCrosshairMove((p) => {
      if (!p.time) {
        if (pinned || !p.sourceEvent) return;  // a pinned crosshair stays; a redraw is no move
        hovered = -1;
      } else {
        hovered = bars.findIndex((b) => b.time === p.time);
      }
      legend();
    });
  }

  // The time-share view's base line: the previous close.
  function showBase() {
    if (baseLine) series.line.removePriceLine(baseLine);
    baseLine = null;
    if (timeShare() && basePrice > 0)
      baseLine = series.line.createPriceLine({price: basePrice, color: '#7d8a98', lineWidth: 1, lineStyle: 2,
                                              axisLabelVisible: true, title: '昨收'});
  }

  // The latest bars in view: the time-share view's whole day, or the last
  // bars of the others.
  function showNewest() {
    const range = visibleRange(bars.length, state.period);
    if (timeShare()) series.main.timeScale().setVisibleLogicalRange({from: 0, to: timeShareSlots - 1});
    else if (!range) series.main.timeScale().fitContent();
    else series.main.timeScale().setVisibleLogicalRange(range);
  }

  // The person has scrolled away from the newest bar (of `count` bars).
  function scrolledAway(count) {
    const r = series.main.timeScale().getVisibleLogicalRange();
    return !!r && count > 0 && r.to < count - 1.5;
  }

  // The whole series drawn anew: every series gets the data of the view
  // shown now (none where the view has no such line), so nothing of the
  // view before stays on the time scale.
  function draw() {
    const line = timeShare();
    const keepPlace = fitted && !line && scrolledAway(shownBars());
    const daily = dailyPeriod(state.period);
    series.main.applyOptions({timeScale: {timeVisible: !daily}});
    series.candles.applyOptions({visible: !line});
    series.line.applyOptions({visible: line});
    series.average.applyOptions({visible: line});
    series.ma.forEach((m) => m.series.applyOptions({visible: !line}));
    if (line) {
      const {line: points, average} = timeShareLines(bars);
      series.line.setData(points);
      series.average.setData(average);
      series.candles.setData([]);
      series.ma.forEach((m) => m.series.setData([]));
    } else {
      series.line.setData([]);
      series.average.setData([]);
      series.candles.setData(bars.map(candle));
      series.ma.forEach((m) => m.series.setData(movingAverage(bars, m.n)));
    }
    series.volume.setData(volumeBars(bars));
    showBase();
    markFills();
    legend();
    // A new stock, period or day shows its latest bars, and so does a new
    // series while the newest bar was in view; a person who scrolled back
    // keeps the place.
    if (!keepPlace) showNewest();
    fitted = true;
  }

  const shownBars = () => (timeShare() ? series.line : series.candles).data().length;

  // The bars from index `from` on changed or joined: each series updates
  // its points from that bar's time on.
  function update(from) {
    if (from >= bars.length) return;
    const before = shownBars();
    const following = !scrolledAway(before);
    const since = bars[from].time;
    const changed = bars.slice(from);
    if (timeShare()) {
      // The day's axis is whole from the start: its points are set anew.
      const {line, average} = timeShareLines(bars);
      series.line.setData(line);
      series.average.setData(average);
    } else {
      changed.forEach((b) => series.candles.update(candle(b)));
      series.ma.forEach((m) => pointsFrom(movingAverage(bars, m.n), since).forEach((p) => m.series.update(p)));
    }
    volumeBars(changed).forEach((p) => series.volume.update(p));
    // A new bar keeps the newest in view unless the person scrolled away.
    if (following && !timeShare() && shownBars() > before) showNewest();
    markFills();
    legend();
  }

  // A "bars" event, or the bars of the "view" answer.
  function applyBars(event) {
    if (!event || event.code !== state.watched) return;
    if (!event.ok) return clear(event.reason);
    const merged = mergeBars(bars, chartBars(event.bars, state.period), event.full);
    if (event.full) factors = event.price_factors || {};
    bars = merged.bars;
    if (merged.full) draw();
    else update(merged.from);
    applyIndicator(event.indicator, merged.full);
  }

  // The fills of the trading period under way: an earlier period's, on days
  // before its start, are no part of this replay.
  function markFills() {
    const start = state.runMode === 2 && state.tradingPeriod ? state.tradingPeriod.start || '' : '';
    const fills = start ? state.fills.filter((f) => f.filled_at.slice(0, 10) >= start) : state.fills;
    series.markers.setMarkers(fillMarkers(fills, bars, state.watched, state.period, factors, state.runMode));
  }

  function removeIndicator() {
    for (const s of series.indicator) series.main.removeSeries(s);
    series.indicator = [];
    indicatorName = '';
  }

  // The indicator's lines of a "bars" event: BOLL and SAR on the price pane,
  // the others in a pane of their own; a full series draws them anew, newer
  // bars update their points.
  function applyIndicator(ind, full) {
    // The indicator's refusal shows beside its parameters while it holds,
    // and goes with the next answer that has none.
    $('indicator_message').textContent = ind && ind.reason ? ind.reason : '';
    if (!ind || timeShare() || !bars.length) return removeIndicator();
    if (ind.reason) return removeIndicator();
    if (ind.params && document.activeElement !== $('indicator_params')) $('indicator_params').value = ind.params.join(',');
    const first = bars[0].time;
    const entries = Object.entries(ind.lines);
    const macdPoint = (p) => ({...p, color: p.value >= 0 ? 'rgba(229,72,77,0.7)' : 'rgba(47,176,106,0.7)'});
    if (!full && indicatorName === ind.name && series.indicator.length === entries.length) {
      entries.forEach(([title, values], i) => indicatorPoints(ind.times, values, first).forEach((p) =>
        series.indicator[i].update(title === 'MACD' ? macdPoint(p) : p)));
      return;
    }
    removeIndicator();
    indicatorName = ind.name;
    const overlay = ind.name === 'BOLL' || ind.name === 'SAR';
    entries.forEach(([title, values], i) => {
      const points = indicatorPoints(ind.times, values, first);
      let s;
      if (title === 'MACD') {
        s = series.main.addSeries(LC.HistogramSeries, {priceLineVisible: false, lastValueVisible: false, title}, 2);
        s.setData(points.map(macdPoint));
      } else {
        const options = {color: lineColors[i % 4], lineWidth: 1, priceLineVisible: false, title};
        if (ind.name === 'SAR') Object.assign(options, {lineVisible: false, pointMarkersVisible: true, pointMarkersRadius: 1.5});
        s = series.main.addSeries(LC.LineSeries, options, overlay ? 0 : 2);
        s.setData(points);
      }
      series.indicator.push(s);
    });
    if (!overlay) sizePanes();
  }

  // What the page asks the "view" command for: its stock, the chart's
  // period, days and adjustment, and the indicator with its parameters.
  function viewRequest() {
    const {period, count} = barRequest(state.period);
    const params = $('indicator_params').value.split(',').map((x) => x.trim()).filter((x) => x).map(Number);
    const indicator = timeShare() ? '' : $('indicator').value;
    return {code: state.watched, period, days: count, adjusted: $('adjusted').checked, indicator,
            params: indicator ? params : []};
  }

  async function refreshFunds() {
    const f = await api('funds');
    if (!f.ok) return;
    series.fundLine.setData(fundPoints(f.points, f.dates));
    series.funds.timeScale().fitContent();
  }

  // The next bars shown are of another stock, period or day: fit the view.
  const refit = () => { fitted = false; };

  // The watched stock's previous close (of its quote).
  function setBase(price) {
    if (price === basePrice) return;
    basePrice = price;
    showBase();
  }

  // Volumes in another unit: the axis and the readout drawn again.
  function redrawVolumes() {
    series.volume.applyOptions({priceFormat: {type: 'custom', minMove: 1, formatter: (v) => volumeAxisText(v, state.volumeUnit)}});
    legend();
  }

  return {series, make, redrawVolumes, applyBars, clear, markFills, viewRequest, refreshFunds, refit, setBase, showNewest,
          crosshairShown, stepCrosshair, zoom, releaseCrosshair};
}
