// The quote panel: the watched stock's quote with its five-level book, and
// its latest trades.
import {$, h} from './dom.js';
import {directionClass, money, percent, volumeText} from './format.js';
import {stockLabel} from './desk_state.js';

// The five asks from the fifth down, then the five bids: the book as the
// exchange's screens show it, each level {price, volume}.
export function bookRows(q) {
  const rows = [];
  for (let i = 4; i >= 0; --i) rows.push({name: '卖' + (i + 1), level: q.asks[i]});
  for (let i = 0; i < 5; ++i) rows.push({name: '买' + (i + 1), level: q.bids[i]});
  return rows;
}

export const noReferenceText = '无昨收';
export const noLimitText = '无涨跌幅限制';
export const indexBookText = '指数: 无涨跌停, 无买卖盘';
// Said while the shown stock's day replays trades the importer made from
// minute bars (the quote's "synthesized").
export const synthesizedText = '本日成交由分钟线生成';

export function createQuotePanel({state}) {
  const vol = (v) => volumeText(v, state.volumeUnit);
  // A quote answer or "quote" event with its latest trades; one of another
  // stock than the watched one (the person moved on meanwhile) is not
  // shown, a refusal shows its reason.
  let last = null;  // the quote shown, drawn again in another volume unit
  function show(q) {
    if (q.code !== state.watched) return;
    last = q;
    if (!q.ok) return showMissing(q.code, q.reason);
    if (q.ticks) showTicks(q.ticks);
    // A day without a previous close (a stock's first day of data) has no
    // change: the server's change would be the price itself.
    const reference = q.previous_close > 0;
    $('quote_title').replaceChildren(stockLabel(state, q.code) + ' ',
                                     h('span', {className: reference ? directionClass(q.change, 0) : ''},
                                       `${money(q.last)} ${reference ? percent(q.change_ratio) : noReferenceText}`));
    const f = [['涨跌', reference ? money(q.change) : noReferenceText], ['昨收', reference ? money(q.previous_close) : '—'],
               ['开盘', money(q.open)],
               ['最高', money(q.high)], ['最低', money(q.low)], ['成交量', vol(q.volume)],
               ['成交额', (q.amount / 10000).toFixed(1) + '万'], ['换手率', Number(q.turnover).toFixed(2) + '%'],
               ['量比', Number(q.volume_ratio).toFixed(2)], ['外盘', vol(q.outer_volume)], ['内盘', vol(q.inner_volume)]];
    if (q.index) f.splice(f.findIndex(([k]) => k === '换手率'), 1);  // an index has no share capital
    if (q.limit_up) f.push(['涨停', money(q.limit_up)], ['跌停', money(q.limit_down)]);
    else if (!reference && !q.index) f.push(['涨跌停', noLimitText]);
    const spans = f.map(([k, v]) => h('span', {}, k + ' ', h('b', {}, v)));
    if (q.synthesized) spans.push(h('span', {className: 'synthesized'}, synthesizedText));
    $('quote_figures').replaceChildren(...spans);
    // An index is not traded: it has no book to show.
    if (q.index) return void $('book').replaceChildren(h('tr', {}, h('td', {colSpan: 3}, indexBookText)));
    $('book').replaceChildren(...bookRows(q).map(({name, level}) =>
      h('tr', {data: {price: level.price}}, h('td', {}, name),
        h('td', {className: reference ? directionClass(level.price, q.previous_close) : ''}, level.price ? money(level.price) : '—'),
        h('td', {}, level.volume ? vol(level.volume) : ''))));
    if (!$('order_price').value) $('order_price').value = money(q.last);
  }

  // The quote of a stock the server could not give: its reason instead.
  function showMissing(code, reason) {
    $('quote_title').textContent = stockLabel(state, code);
    $('quote_figures').textContent = reason;
    $('book').replaceChildren();
  }

  // The latest trades of a "quote" event (or answer), newest first.
  function showTicks(ticks) {
    $('ticks').replaceChildren(...ticks.slice().reverse().map((t) =>
      h('tr', {}, h('td', {}, t.time), h('td', {}, money(t.price)),
        h('td', {className: t.side === 'B' ? 'up' : t.side === 'S' ? 'down' : ''}, vol(t.volume)))));
  }

  const redraw = () => last && last.code === state.watched && show(last);

  return {show, showMissing, redraw};
}
