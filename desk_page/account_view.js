// The account's lists under the chart: orders (with their cancel buttons),
// positions, the assets line, the trade history, the settings and the
// review of the trading period.
import {$, h, row, table, toast} from './dom.js';
import {money, sideText} from './format.js';
import {mergeTrades, stockLabel} from './desk_state.js';

const settingKeys = ['commission', 'stamp_tax', 'sell_only', 't1', 'period_days'];

// A position's gain at its current price (yuan).
export const positionGain = (p) => (p.price - p.cost) * p.volume;

// `onFills()`: the page learnt of trades (the chart marks them).
export function createAccountPanel({api, state, onFills = () => {}}) {
  const label = (code) => stockLabel(state, code);
  let settings = null;  // the settings as last read, null when there is no account

  // An "account" event: orders, positions, assets and today's trades (or
  // the reason there is no account to show).
  function show(a) {
    if (!a.ok) a = {orders: [], positions: [], assets: {ok: false, reason: a.reason}, today: []};
    if (mergeTrades(state, a.today || []).length) onFills();
    table($('orders'), ['委托时间', '方向', '股票', '价格', '数量', ''], (a.orders || []).map((o) =>
      row({}, o.placed_at, sideText(o.side), label(o.code), money(o.price), o.volume,
          h('button', {data: {cancel: o.placed_at}}, '撤单'))));
    table($('positions'), ['股票', '数量', '可卖', '成本价', '现价', '市值', '浮动盈亏'], (a.positions || []).map((p) => {
      const gain = positionGain(p);
      return row({data: {code: p.code}}, label(p.code), p.volume, p.sellable, money(p.cost), money(p.price),
                 money(p.value), h('td', {className: gain >= 0 ? 'up' : 'down'}, money(gain)));
    }));
    const s = a.assets || {};
    const figure = (k, v, after = '') => h('span', {}, k + ' ', h('b', {}, v), after);
    $('assets').replaceChildren(...(s.ok ? [figure('总资产', money(s.total)), figure('现金', money(s.cash)),
                                            figure('可用', money(s.available)), figure('周期剩余', s.remaining_days, ' 日')]
                                         : [h('span', {className: 'muted'}, s.reason || '')]));
  }

  // The whole history, read when the person opens its tab.
  async function refreshHistory() {
    const answer = await api('history');
    if (!answer.ok) return;
    if (mergeTrades(state, answer.trades).length) onFills();
    table($('history'), ['成交时间', '方向', '股票', '价格', '数量', '金额', '佣金', '印花税'],
          answer.trades.slice().reverse().map((t) =>
            row({}, t.filled_at, sideText(t.side), label(t.code), money(t.price), t.volume, money(t.amount),
                money(t.commission), money(t.stamp_tax))));
  }

  // A "mode" event's settings: each field shows the new value unless the
  // person changed it from the value shown before (not saved yet).
  // A mode event without settings (none open just now) leaves them: a
  // save then says the server's reason.
  function showSettings(s) {
    if (!s) return;
    const before = settings;
    settings = s;
    settingKeys.forEach((k) => {
      const input = $('set_' + k);
      if (!before || input.value === '' || input.value === String(before[k])) input.value = String(s[k]);
    });
  }

  async function refreshSettings() {
    const s = await api('settings');
    $('settings_message').textContent = s.ok ? '' : s.reason;
    if (s.ok) showSettings(s);
    else settings = null;
  }

  // Each setting the person changed, one command each; what each answered
  // is said after the settings are read again.
  async function saveSettings() {
    const notes = [];
    for (const k of settingKeys) {
      const value = Number($('set_' + k).value);
      if (!settings || settings[k] === value) continue;
      const r = await api('set', {key: k, value});
      notes.push(r.ok ? (r.notice || '已保存') : r.reason);
    }
    await refreshSettings();
    $('settings_message').textContent = notes.join('; ') || '没有改动';
  }

  async function resetAccount() {
    if (!window.confirm('重置账户会撤销所有委托、清空持仓并重新开始交易周期 (成交历史保留)。确定重置?')) return;
    const r = await api('reset', {confirm: true});
    await refreshSettings();  // which clears the message: the outcome is said after it
    $('settings_message').textContent = r.ok ? '账户已重置' : r.reason;
  }

  async function refreshReview() {
    const r = await api('review', {whole: $('review_whole').checked});
    $('review').textContent = r.ok ? r.lines.join('\n') : r.reason;
  }

  // A cancel button of the orders list: an order that others were placed
  // with at once asks first whether to cancel them all.
  async function cancel(placedAt) {
    let r = await api('cancel', {placed_at: placedAt});
    if (!r.ok && r.confirm) {
      const list = r.taken.map((o) => `${sideText(o.side)} ${label(o.code)} ${o.volume} 股 @ ${money(o.price)}`).join('\n');
      if (!window.confirm(r.reason + ':\n' + list + '\n确定撤销?')) return;
      r = await api('cancel', {placed_at: placedAt, confirm: true});
    }
    if (!r.ok) toast(r.reason);
  }

  function wire() {
    $('review_whole').addEventListener('change', refreshReview);
    $('settings_form').addEventListener('submit', (e) => { e.preventDefault(); saveSettings(); });
    $('reset_button').addEventListener('click', resetAccount);
    $('orders').addEventListener('click', (e) => { if (e.target.dataset.cancel) cancel(e.target.dataset.cancel); });
  }

  return {show, refreshHistory, refreshSettings, showSettings, refreshReview, wire};
}
