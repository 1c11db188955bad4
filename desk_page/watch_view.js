// The watch list panel: the user's list (kept by the server beside the
// account and shared with the console's `watch`), each row the stock's last
// price, change and volume at the replay moment as the "watch" event tells
// them. A click on a row opens the stock; × takes it off the list.
import {$, h} from './dom.js';
import {directionClass, money, percent, volumeText, volumeUnitName} from './format.js';
import {applyWatch, stockLabel, unwatchStock} from './desk_state.js';

export function createWatchPanel({api, state, onOpen}) {
  // The rows are made once per code and then only their texts change: the
  // rows are drawn anew at every step of the replay, and a row replaced
  // between the press and the release of a click would lose the click.
  const made = new Map();  // code -> its row
  const setText = (e, text) => { if (e.textContent !== text) e.textContent = text; };
  function rowOf(code) {
    if (!made.has(code)) {
      const field = (f) => h('span', {data: {field: f}});
      made.set(code, h('li', {data: {code}}, h('span', {className: 'w_name'}), h('span', {data: {unwatch: code}}, '×'),
                       h('span', {className: 'w_quote'}, field('last'), field('change'), field('volume'))));
    }
    return made.get(code);
  }

  function render() {
    const rows = new Map((state.watchRows || []).map((r) => [r.code, r]));
    for (const code of made.keys()) if (!state.watch.includes(code)) made.delete(code);
    const list = $('watch');
    const nodes = state.watch.map((code) => {
      const li = rowOf(code), r = rows.get(code);
      const traded = r && r.quoted && r.traded;
      li.classList.toggle('on', code === state.watched);
      li.title = r && r.reason ? r.reason : '';
      setText(li.querySelector('.w_name'), stockLabel(state, code));
      const quote = li.querySelector('.w_quote');
      quote.className = 'w_quote ' + (traded ? directionClass(r.change_ratio, 0) : 'muted');
      setText(quote.querySelector('[data-field="last"]'),
              traded ? money(r.last) : !r || !r.quoted ? (r && r.reason ? (r.reason.startsWith('正在下载') ? '下载中…' : '无数据') : '—')
                : '尚无成交');
      setText(quote.querySelector('[data-field="change"]'), traded ? percent(r.change_ratio) : '');
      setText(quote.querySelector('[data-field="volume"]'),
              traded ? volumeText(r.volume, state.volumeUnit) + volumeUnitName(state.volumeUnit) : '');
      return li;
    });
    if (nodes.length !== list.children.length || nodes.some((n, k) => list.children[k] !== n)) list.replaceChildren(...nodes);
    $('watch_message').textContent = state.watchDamage || '';
  }

  // The stock opened from anywhere joins the list (told to the server, whose
  // "watch" event then brings its quote).
  function add(code) {
    if (state.watch.includes(code)) return;
    state.watch = state.watch.concat([code]);
    render();
    api('watch', {code}).then((r) => { if (!r.ok) $('watch_message').textContent = r.reason; });
  }

  function wire() {
    $('watch').addEventListener('click', (e) => {
      const off = e.target.closest('[data-unwatch]');
      if (off) {
        unwatchStock(state, off.dataset.unwatch);
        render();
        api('watch', {code: off.dataset.unwatch, remove: true});
        return;
      }
      const li = e.target.closest('li');
      if (li) onOpen(li.dataset.code);
    });
  }

  return {render, add, wire, show: (w) => { applyWatch(state, w); render(); }};
}
