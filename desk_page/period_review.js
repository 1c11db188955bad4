// The period's end on the page: when a trading period ends the replay
// waits at the new period's first day, and the page shows the finished
// period's review over the desk: the console's figures (with the index
// beside them), the period's fund curve and its trades. 继续 plays on; the
// review also goes when the replay plays again from elsewhere and the
// person closes it.
//
// Everything shown comes with the "period_end" notice (its "review": the
// "review" command's answer with its points and trade_list): the page asks
// nothing for it.
import * as LC from './lightweight-charts.standalone.production.mjs';
import {$, h, row, table} from './dom.js';
import {money, sideText} from './format.js';
import {fundPoints} from './chart_data.js';
import {stockLabel} from './desk_state.js';

// The curve of a review answer: the assets before the period (dated the
// day before its first when the account has no earlier point) and at each
// closed day, as fund-curve points.
export function reviewCurve(r) {
  const values = [], dates = [];
  const points = r.points || [];
  if (points.length && r.start_assets > 0) {
    values.push(r.start_assets);
    dates.push(r.start_day || new Date(Date.parse(points[0].date + 'T00:00:00Z') - 86400000).toISOString().slice(0, 10));
  }
  for (const p of r.points || []) {
    values.push(p.assets);
    dates.push(p.date);
  }
  return fundPoints(values, dates);
}

// `state`: the desk's state; `playOn()`: plays the replay on (answers the
// command's promise).
export function createPeriodReview({state, playOn}) {
  let chart = null, line = null;

  function curve(points) {
    if (!chart) {
      chart = LC.createChart($('period_review_chart'), {
        layout: {background: {color: '#171d24'}, textColor: '#d7dde4', fontFamily: 'Noto Sans CJK SC, sans-serif'},
        grid: {vertLines: {color: '#1f2731'}, horzLines: {color: '#1f2731'}},
        timeScale: {borderColor: '#26303b', timeVisible: false}, rightPriceScale: {borderColor: '#26303b'}, autoSize: true});
      line = chart.addSeries(LC.LineSeries, {color: '#3b82f6', lineWidth: 2});
    }
    line.setData(points);
    chart.timeScale().fitContent();
  }

  // A "period_end" notice: its text is the console's line, its review
  // (when the account had one) the figures, curve and trades.
  function show(notice) {
    const r = notice.review;
    const lines = r && r.lines ? r.lines : String(notice.text || '').split('\n').slice(1);
    $('period_review_title').textContent = '交易周期结束' + (r ? ` (${r.first_day} 至 ${r.last_day})` : '');
    $('period_review_lines').textContent = lines.join('\n');
    $('period_review').hidden = false;
    curve(r ? reviewCurve(r) : []);
    const trades = r && r.trade_list ? r.trade_list : [];
    table($('period_review_trades'), ['成交时间', '方向', '股票', '价格', '数量', '金额'], trades.map((t) =>
      row({}, t.filled_at, sideText(t.side), stockLabel(state, t.code), money(t.price), t.volume, money(t.amount))));
    $('period_review_go').focus();
  }

  const shown = () => !$('period_review').hidden;
  const close = () => { $('period_review').hidden = true; };

  // 继续: the replay waits at the new period's start and plays on; when it
  // plays already (the console played on), the review just closes.
  async function goOn() {
    close();
    if (!state.playing) await playOn();
  }

  function wire() {
    $('period_review_go').addEventListener('click', goOn);
    $('period_review_close').addEventListener('click', close);
  }

  // The curve's points as drawn (the browser test reads them).
  const points = () => (line ? line.data() : []);

  return {show, shown, close, wire, points};
}
