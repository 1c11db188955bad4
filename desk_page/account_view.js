// The account's lists under the chart: orders (with their cancel buttons),
// positions, the assets line, the trade history, the settings and the
// review of the trading period.
import {$, h, row, table, toast} from './dom.js';
import {money, sideText} from './format.js';
import {mergeTrades, stockLabel} from './desk_state.js';

const settingKeys = ['commission', 'stamp_tax', 'sell_only', 't1', 'period_days'];
// The broker's costs, shown only when the server's settings carry them (a
// database that has them); the minimum commission is entered in yuan.
const costKeys = ['min_commission', 'transfer_fee', 'fees_by_date'];
const costShown = (k, v) => (k === 'min_commission' ? (v / 100).toFixed(2) : String(v));
const costValue = (k, text) => (k === 'min_commission' ? Math.round(Number(text) * 100) : Number(text));

// A position's gain at its current price (yuan).
export const positionGain = (p) => (p.price - p.cost) * p.volume;

// The day's orders: number, placement, the order, its status and its fill;
// a pending one has its cancel button (by its number in the day's list).
export const orderColumns = ['序号', '委托时间', '方向', '股票', '价格', '数量', '状态', '成交价', '成交时间', ''];
export function orderRow(o, label) {
  const pending = o.status === 'pending';
  return row({data: {status: o.status}}, o.number, o.placed_at || '', sideText(o.side), label(o.code), o.price === null ? '' : money(o.price),
             o.volume, h('td', {className: 'status_' + o.status}, o.status_text),
             o.fill_price === null ? '' : money(o.fill_price), o.filled_at || '',
             pending ? h('button', {data: {cancel: String(o.number)}}, '撤单') : '');
}

// `onFills()`: the page learnt of trades (the chart marks them).
export function createAccountPanel({api, state, onFills = () => {}}) {
  const label = (code) => stockLabel(state, code);
  let settings = null;  // the settings as last read, null when there is no account
  let shownDay = null;  // the day's orders as last drawn

  // An "account" event: orders, positions, assets and today's trades (or
  // the reason there is no account to show).
  function show(a) {
    if (!a.ok) a = {orders: [], positions: [], assets: {ok: false, reason: a.reason}, today: []};
    if (mergeTrades(state, a.today || []).length) onFills();
    const day = a.day_orders || [];
    // The list is drawn anew only when it changed: an account event comes
    // with every replay step, and a cancel button replaced under the
    // pointer would lose the person's click.
    const dayKey = JSON.stringify(day) + '|' + (state.names ? Object.keys(state.names).length : 0);
    if (dayKey !== shownDay) {
      shownDay = dayKey;
      // 全撤 heads the column of the cancel buttons.
      const all = h('button', {id: 'cancel_all', type: 'button', disabled: !day.some((o) => o.status === 'pending')}, '全撤');
      table($('orders'), [...orderColumns.slice(0, -1), all], day.map((o) => orderRow(o, label)));
    }
    table($('positions'), ['股票', '数量', '可卖', '成本价', '含费成本', '保本价', '现价', '市值', '浮动盈亏'],
          (a.positions || []).map((p) => {
            const gain = positionGain(p);
            return row({data: {code: p.code}}, label(p.code), p.volume, p.sellable, money(p.cost),
                       p.cost_with_fees.toFixed(3), p.break_even === null ? '无' : money(p.break_even), money(p.price),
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
    table($('history'), ['成交时间', '方向', '股票', '价格', '数量', '金额', '佣金', '过户费', '印花税'],
          answer.trades.slice().reverse().map((t) =>
            row({}, t.filled_at, sideText(t.side), label(t.code), money(t.price), t.volume, money(t.amount),
                money(t.commission), money(t.transfer_fee || 0), money(t.stamp_tax))));
  }

  // A "mode" event's settings: each field shows the new value unless the
  // person changed it from the value shown before (not saved yet).
  // A mode event without settings (none open just now) leaves them: a
  // save then says the server's reason.
  function showSettings(s) {
    if (!s) return;
    const before = settings;
    settings = s;
    $('broker_costs').hidden = !s.costs;
    settingKeys.forEach((k) => {
      const input = $('set_' + k);
      if (!before || input.value === '' || input.value === String(before[k])) input.value = String(s[k]);
    });
    if (s.costs) {
      costKeys.forEach((k) => {
        const input = $('set_' + k);
        if (!before || !before.costs || input.value === '' || input.value === costShown(k, before.costs[k]))
          input.value = costShown(k, s.costs[k]);
      });
    }
  }

  async function refreshSettings() {
    const s = await api('settings');
    $('settings_message').textContent = s.ok ? '' : s.reason;
    if (s.ok) {
      showSettings(s);
    } else {
      settings = null;
    }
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
    for (const k of settings && settings.costs ? costKeys : []) {
      const value = costValue(k, $('set_' + k).value);
      if (settings.costs[k] === value) continue;
      const r = await api('set', {key: k, value});
      notes.push(r.ok ? '已保存' : r.reason);
    }
    await refreshSettings();
    $('settings_message').textContent = notes.join('; ') || '没有改动';
  }

  // The desk says what a reset takes (the settings back to their
  // defaults among it); its outcome stays beside the button until the next
  // reset, whatever reads the settings meanwhile.
  async function resetAccount() {
    const asked = await api('reset');
    if (!asked.confirm) {
      $('reset_message').textContent = asked.reason;
      return;
    }
    if (!window.confirm(asked.reason + '\n确定重置?')) return;
    const r = await api('reset', {confirm: true});
    await refreshSettings();
    $('reset_message').textContent = r.ok ? '账户已重置, 设置已恢复为默认值' : r.reason;
  }

  async function refreshReview() {
    const r = await api('review', {whole: $('review_whole').checked});
    $('review').textContent = r.ok ? r.lines.join('\n') : r.reason;
  }

  // A cancel button of the orders list: the one order goes. A database
  // that cancels by placement second takes the others of that second too:
  // then the desk asks first whether to cancel them all.
  async function cancel(number) {
    let r = await api('cancel', {number});
    if (!r.ok && r.confirm) {
      const list = r.taken.map((o) => `${sideText(o.side)} ${label(o.code)} ${o.volume} 股 @ ${money(o.price)}`).join('\n');
      if (!window.confirm(r.reason + ':\n' + list + '\n确定撤销?')) return;
      r = await api('cancel', {number, confirm: true});
    }
    if (!r.ok) toast(r.reason);
  }

  // 全撤: every pending order, after one confirmation.
  async function cancelAll() {
    const asked = await api('cancel_all');
    if (!asked.confirm) return toast(asked.reason);
    if (!window.confirm(asked.reason + '\n确定全部撤销?')) return;
    const r = await api('cancel_all', {confirm: true});
    toast(r.ok ? `已撤销 ${r.taken.length} 笔委托` : r.reason);
  }

  function wire() {
    $('review_whole').addEventListener('change', refreshReview);
    $('settings_form').addEventListener('submit', (e) => { e.preventDefault(); saveSettings(); });
    $('broker_button').addEventListener('click', async () => {
      const r = await api('set', {key: 'broker', value: 0});
      costKeys.forEach((k) => { $('set_' + k).value = ''; });
      await refreshSettings();
      $('settings_message').textContent = r.ok ? '已设为券商费率' : r.reason;
    });
    $('reset_button').addEventListener('click', resetAccount);
    $('orders').addEventListener('click', (e) => {
      if (e.target.dataset.cancel) cancel(Number(e.target.dataset.cancel));
      if (e.target.id === 'cancel_all') cancelAll();
    });
  }

  return {show, refreshHistory, refreshSettings, showSettings, refreshReview, wire};
}
