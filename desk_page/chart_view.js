// The chart panel: candlesticks or the time-share line of the watched
// stock with its moving averages, volume, the account's fills as markers
// and an indicator pane; and the fund curve in the account's tab. It draws
// with lightweight-charts (its standalone module, installed beside the
// page) what chart_data.js works out.
import * as LC from './lightweight-charts.standalone.production.mjs';
import {barRequest, chartBars, downColor, fillMarkers, fundPoints, indicatorPoints, movingAverage,
        movingAverageWindows, timeSharePeriod, timeShareLines, upColor, visibleRange, volumeBars} from './chart_data.js';
import {$} from './dom.js';
import {money} from './format.js';

const lineColors = ['#f5c542', '#c084fc', '#38bdf8', '#f97316'];
// A refresh of the bars at most this often while the replay moves.
const barsPaceMs = 400;

// `api`: the command client (api_client.js); `state`: the desk's state.
// Returns the panel's operations and `series`, the library's objects (the
// browser test reads what they hold).
export function createChartPanel({api, state}) {
  const series = {};
  let bars = [];             // the bars shown, as chart_data.js makes them
  let fitted = false;        // the view was fitted to the stock, period and day shown
  let shownCount = 0;
  let indicatorAsked = 0;    // a later indicator request supersedes an earlier one
  let barsTimer = null;
  let lastBarsAt = 0;

  function make() {
    const common = {
      layout: {background: {color: '#171d24'}, textColor: '#d7dde4', fontFamily: 'Noto Sans CJK SC, sans-serif',
               panes: {separatorColor: '#26303b'}},
      grid: {vertLines: {color: '#1f2731'}, horzLines: {color: '#1f2731'}},
      localization: {locale: 'zh-CN'}, timeScale: {timeVisible: true, secondsVisible: false, borderColor: '#26303b'},
      rightPriceScale: {borderColor: '#26303b'}, autoSize: true,
    };
    series.main = LC.createChart($('chart'), common);
    series.candles = series.main.addSeries(LC.CandlestickSeries, {
      upColor, downColor, borderUpColor: upColor, borderDownColor: downColor, wickUpColor: upColor, wickDownColor: downColor});
    series.line = series.main.addSeries(LC.LineSeries, {color: '#e6edf3', lineWidth: 1, visible: false});
    series.average = series.main.addSeries(LC.LineSeries, {color: '#f5c542', lineWidth: 1, visible: false});
    series.ma = movingAverageWindows.map((n, i) => ({n, series: series.main.addSeries(LC.LineSeries,
      {color: lineColors[i], lineWidth: 1, priceLineVisible: false, lastValueVisible: false})}));
    series.volume = series.main.addSeries(LC.HistogramSeries, {priceFormat: {type: 'volume'}, priceLineVisible: false}, 1);
    series.main.panes()[1].setHeight(110);
    series.markers = LC.createSeriesMarkers(series.candles, []);
    series.indicator = [];
    series.funds = LC.createChart($('funds_chart'), {...common, timeScale: {borderColor: '#26303b', timeVisible: false}});
    series.fundLine = series.funds.addSeries(LC.LineSeries, {color: '#3b82f6', lineWidth: 2});
  }

  const adjusted = () => $('adjusted').checked;

  function clear(reason) {
    $('chart_legend').textContent = reason || '';
    bars = [];
    [series.candles, series.line, series.average, series.volume, ...series.ma.map((m) => m.series)]
        .forEach((s) => s.setData([]));
    series.markers.setMarkers([]);
    refreshIndicator();
  }

  function show(timeShare) {
    series.candles.applyOptions({visible: !timeShare});
    series.line.applyOptions({visible: timeShare});
    series.average.applyOptions({visible: timeShare});
    series.ma.forEach((m) => m.series.applyOptions({visible: !timeShare}));
    if (timeShare) {
      const {line, average} = timeShareLines(bars);
      series.line.setData(line);
      series.average.setData(average);
      series.candles.setData([]);
    } else {
      series.candles.setData(bars.map(({time, open, high, low, close}) => ({time, open, high, low, close})));
      series.ma.forEach((m) => m.series.setData(movingAverage(bars, m.n)));
    }
    series.volume.setData(volumeBars(bars));
    markFills();
    refreshIndicator();
    const last = bars[bars.length - 1];
    $('chart_legend').textContent = last
      ? `开 ${money(last.open)} 高 ${money(last.high)} 低 ${money(last.low)} 收 ${money(last.close)}` : '没有数据';
    // A new stock, period or day shows its latest bars; later refreshes keep
    // where the person scrolled, and follow the latest bar while it is shown.
    if (fitted && shownCount === bars.length) return;
    const range = visibleRange(bars.length, state.period);
    if (!range) series.main.timeScale().fitContent();
    else if (!fitted) series.main.timeScale().setVisibleLogicalRange(range);
    fitted = true;
    shownCount = bars.length;
  }

  async function refreshBars() {
    lastBarsAt = Date.now();
    if (!state.watched) return;
    const period = state.period;
    const answer = await api('bars', {code: state.watched, ...barRequest(period), adjusted: adjusted()});
    if (!answer.ok) return clear(answer.reason);
    bars = chartBars(answer.bars, period);
    show(period === timeSharePeriod);
  }

  // At most one refresh per pace while the clock moves: a replay at full
  // speed asks for the bars a few times a second, not on every step.
  function scheduleBars() {
    if (barsTimer) return;
    const wait = Math.max(0, barsPaceMs - (Date.now() - lastBarsAt));
    barsTimer = setTimeout(() => { barsTimer = null; refreshBars(); }, wait);
  }

  function markFills() {
    series.markers.setMarkers(fillMarkers(state.fills, bars, state.watched, state.period));
  }

  // The indicator the person picked, over the same bars: BOLL and SAR on
  // the price pane, the others in a pane of their own.
  async function refreshIndicator() {
    const asked = ++indicatorAsked;
    const name = $('indicator').value;
    const remove = () => {
      for (const s of series.indicator) series.main.removeSeries(s);
      series.indicator = [];
    };
    if (!name || !state.watched || state.period === timeSharePeriod || !bars.length) return remove();
    const params = $('indicator_params').value.split(',').map((x) => x.trim()).filter((x) => x).map(Number);
    const answer = await api('indicator', {code: state.watched, ...barRequest(state.period), adjusted: adjusted(),
                                           name, params});
    if (asked !== indicatorAsked) return;
    remove();
    if (!answer.ok) {
      $('chart_legend').textContent = answer.reason;
      return;
    }
    if (!bars.length) return;
    const first = bars[0].time;
    const overlay = name === 'BOLL' || name === 'SAR';
    Object.entries(answer.lines).forEach(([title, values], i) => {
      const points = indicatorPoints(answer.times, values, first);
      let s;
      if (title === 'MACD') {
        s = series.main.addSeries(LC.HistogramSeries, {priceLineVisible: false, lastValueVisible: false, title}, 2);
        s.setData(points.map((p) => ({...p, color: p.value >= 0 ? 'rgba(229,72,77,0.7)' : 'rgba(47,176,106,0.7)'})));
      } else {
        const options = {color: lineColors[i % 4], lineWidth: 1, priceLineVisible: false, title};
        if (name === 'SAR') Object.assign(options, {lineVisible: false, pointMarkersVisible: true, pointMarkersRadius: 1.5});
        s = series.main.addSeries(LC.LineSeries, options, overlay ? 0 : 2);
        s.setData(points);
      }
      series.indicator.push(s);
    });
    if (!overlay && series.main.panes()[2]) series.main.panes()[2].setHeight(120);
  }

  async function refreshFunds() {
    const f = await api('funds');
    if (!f.ok) return;
    series.fundLine.setData(fundPoints(f.points, f.dates));
    series.funds.timeScale().fitContent();
  }

  // The next bars shown are of another stock, period or day: fit the view.
  const refit = () => { fitted = false; };

  return {series, make, refreshBars, scheduleBars, markFills, refreshIndicator, refreshFunds, refit};
}
