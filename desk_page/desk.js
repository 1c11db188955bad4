// The Tarsel trading desk page: talks to the gui module's server on this
// machine (POST /api/<command> with JSON, and the event stream
// /api/events, read with fetch). Nothing is fetched from any other address.
//
// Every call carries the run's access token in the X-Tarsel-Token header:
// token.js, the page's first script, took it from the address's fragment
// into this tab's sessionStorage. No cookie is used. Text that comes from
// the server (stock names above all: they come from the data server) goes
// into the page as text, never as markup.
'use strict';

const LC = window.LightweightCharts;
const $ = (id) => document.getElementById(id);
const desk = {
  watched: '', period: 1, names: {}, pool: [], watch: [], playing: false, runMode: 0,
  seconds: 0, barsTimer: null, lastBarsAt: 0, fills: [], stopped: false,
};
const token = sessionStorage.getItem('tarsel_token') || '';
const tokenHeader = 'X-Tarsel-Token';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// An element with properties (`data` sets data- attributes) and children;
// a child that is not a node goes in as text.
function h(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'data') Object.entries(v).forEach(([dk, dv]) => { e.dataset[dk] = String(dv); });
    else e[k] = v;
  }
  for (const c of children) e.append(c instanceof Node ? c : String(c === undefined || c === null ? '' : c));
  return e;
}

// The page stops for good with a message in place of the desk: the token
// is missing or no longer this program's, or the program has ended.
function stopPage(text) {
  if (desk.stopped) return;
  desk.stopped = true;
  $('login_panel').hidden = true;
  $('desk').hidden = true;
  $('page_message_text').textContent = text;
  $('page_message').hidden = false;
}
const openPrinted = () => stopPage('请打开控制台中打印的桌面地址 (含访问口令); 没有口令的页面 (书签、新标签页) 不能使用桌面。');
const programEnded = () => stopPage('程序已经结束, 桌面不再可用。重新启动程序后, 请打开控制台中打印的新地址。');

async function api(command, body = {}) {
  if (desk.stopped) return {ok: false, reason: '桌面不可用'};
  let response;
  try {
    response = await fetch('/api/' + command, {
      method: 'POST', headers: {'Content-Type': 'application/json', [tokenHeader]: token}, body: JSON.stringify(body),
      cache: 'no-store', credentials: 'omit',
    });
  } catch {
    programEnded();
    return {ok: false, reason: '程序已经结束'};
  }
  if (response.status === 403) openPrinted();
  if (!response.ok) return {ok: false, reason: '服务器拒绝了请求 (' + response.status + ')'};
  return response.json();
}

// A notice for a few seconds; at most three at a time, the newest kept.
function toast(text) {
  const box = $('toasts');
  const t = document.createElement('div');
  t.className = 'toast';
  t.textContent = text;
  box.appendChild(t);
  while (box.children.length > 3) box.firstChild.remove();
  setTimeout(() => t.remove(), 5000);
}

const money = (v) => (v === undefined || v === null) ? '—' : Number(v).toFixed(2);
const pct = (v) => (Number(v) >= 0 ? '+' : '') + Number(v).toFixed(2) + '%';
const sideText = (s) => s === 'buy' ? '买入' : '卖出';
const label = (code) => code + (desk.names[code] ? ' ' + desk.names[code] : '');

// "2010-01-05 10:30:00" or "2010-01-05" as seconds, read as UTC so that the
// chart shows the exchange's own clock.
function chartTime(text) {
  const [d, t] = text.split(' ');
  const [y, m, day] = d.split('-').map(Number);
  const [hh, mm, ss] = (t || '00:00:00').split(':').map(Number);
  return Date.UTC(y, m - 1, day, hh, mm, ss) / 1000;
}

// Trading seconds (0 = 9:30, 7200 = 11:30 = 13:00, 14400 = 15:00) as "HH:MM".
function sessionTime(s) {
  let minutes = s < 7200 ? 9 * 60 + 30 + Math.floor(s / 60) : 13 * 60 + Math.floor((s - 7200) / 60);
  if (s >= 14400) minutes = 15 * 60;
  return String(Math.floor(minutes / 60)).padStart(2, '0') + ':' + String(minutes % 60).padStart(2, '0');
}

// --- the chart -------------------------------------------------------------

const chart = {};
function makeCharts() {
  const common = {
    layout: {background: {color: '#171d24'}, textColor: '#d7dde4', fontFamily: 'Noto Sans CJK SC, sans-serif',
             panes: {separatorColor: '#26303b'}},
    grid: {vertLines: {color: '#1f2731'}, horzLines: {color: '#1f2731'}},
    localization: {locale: 'zh-CN'}, timeScale: {timeVisible: true, secondsVisible: false, borderColor: '#26303b'},
    rightPriceScale: {borderColor: '#26303b'}, autoSize: true,
  };
  chart.main = LC.createChart($('chart'), common);
  chart.candles = chart.main.addSeries(LC.CandlestickSeries, {
    upColor: '#e5484d', downColor: '#2fb06a', borderUpColor: '#e5484d', borderDownColor: '#2fb06a',
    wickUpColor: '#e5484d', wickDownColor: '#2fb06a'});
  chart.line = chart.main.addSeries(LC.LineSeries, {color: '#e6edf3', lineWidth: 1, visible: false});
  chart.average = chart.main.addSeries(LC.LineSeries, {color: '#f5c542', lineWidth: 1, visible: false});
  chart.ma = [5, 10, 20].map((n, i) => ({n, series: chart.main.addSeries(LC.LineSeries,
    {color: ['#f5c542', '#c084fc', '#38bdf8'][i], lineWidth: 1, priceLineVisible: false, lastValueVisible: false})}));
  chart.volume = chart.main.addSeries(LC.HistogramSeries, {priceFormat: {type: 'volume'}, priceLineVisible: false}, 1);
  chart.main.panes()[1].setHeight(110);
  chart.markers = LC.createSeriesMarkers(chart.candles, []);
  chart.funds = LC.createChart($('funds_chart'), {...common, timeScale: {borderColor: '#26303b', timeVisible: false}});
  chart.fundLine = chart.funds.addSeries(LC.LineSeries, {color: '#3b82f6', lineWidth: 2});
}

function movingAverage(bars, n) {
  const out = [];
  let sum = 0;
  bars.forEach((b, i) => {
    sum += b.close;
    if (i >= n) sum -= bars[i - n].close;
    if (i >= n - 1) out.push({time: b.time, value: sum / n});
  });
  return out;
}

// How much of a chart to ask for: days of intraday bars (so that the days
// before today show at 9:30 too), bars of daily and weekly ones.
const barCount = (period) => [2, 5, 10, 20, 20, 120, 120][period] || 0;

async function refreshBars() {
  desk.lastBarsAt = Date.now();
  if (!desk.watched) return;
  const timeShare = desk.period === 'line';
  const answer = await api('bars', {code: desk.watched, period: timeShare ? 0 : desk.period,
                                    count: timeShare ? 1 : barCount(desk.period),
                                    adjusted: $('adjusted').checked});
  if (!answer.ok) {
    $('chart_legend').textContent = answer.reason || '';
    desk.bars = [];
    [chart.candles, chart.line, chart.average, chart.volume, ...chart.ma.map((m) => m.series)].forEach((s) => s.setData([]));
    chart.markers.setMarkers([]);
    refreshIndicator();
    return;
  }
  let bars = answer.bars.map((b) => ({time: chartTime(b.time), open: b.open, high: b.high, low: b.low,
                                      close: b.close, volume: b.volume, amount: b.amount, day: b.time.slice(0, 10)}));
  if (timeShare && bars.length) bars = bars.filter((b) => b.day === bars[bars.length - 1].day);
  chart.candles.applyOptions({visible: !timeShare});
  chart.line.applyOptions({visible: timeShare});
  chart.average.applyOptions({visible: timeShare});
  chart.ma.forEach((m) => m.series.applyOptions({visible: !timeShare}));
  if (timeShare) {
    let volume = 0, amount = 0;
    chart.line.setData(bars.map((b) => ({time: b.time, value: b.close})));
    chart.average.setData(bars.map((b) => {
      volume += b.volume; amount += b.amount;
      return {time: b.time, value: volume ? amount / volume : b.close};
    }));
    chart.candles.setData([]);
  } else {
    chart.candles.setData(bars.map(({time, open, high, low, close}) => ({time, open, high, low, close})));
    chart.ma.forEach((m) => m.series.setData(movingAverage(bars, m.n)));
  }
  chart.volume.setData(bars.map((b) => ({time: b.time, value: b.volume,
                                         color: b.close >= b.open ? 'rgba(229,72,77,0.6)' : 'rgba(47,176,106,0.6)'})));
  desk.bars = bars;
  markFills();
  refreshIndicator();
  const last = bars[bars.length - 1];
  $('chart_legend').textContent = last ? `开 ${money(last.open)} 高 ${money(last.high)} 低 ${money(last.low)} 收 ${money(last.close)}` : '没有数据';
  // A new stock, period or day shows its latest bars; later refreshes keep
  // where the person scrolled, and follow the latest bar while it is shown.
  if (!desk.chartFitted || desk.shownBars !== bars.length) {
    const span = desk.period >= 5 ? 120 : 240;
    if (!desk.chartFitted) {
      if (bars.length <= span) chart.main.timeScale().fitContent();
      else chart.main.timeScale().setVisibleLogicalRange({from: bars.length - span, to: bars.length + 2});
    } else if (bars.length <= span) {
      chart.main.timeScale().fitContent();
    }
    desk.chartFitted = true;
    desk.shownBars = bars.length;
  }
}

// The account's fills of the watched stock as markers on its bars.
function markFills() {
  if (!desk.bars || !desk.bars.length) return chart.markers.setMarkers([]);
  const daily = desk.period === 5 || desk.period === 6;
  // A bar is stamped with the end of its period: a fill belongs to the
  // first bar stamped at or after it, and only to a bar of its own day.
  const markers = [];
  for (const f of desk.fills) {
    if (f.code !== desk.watched) continue;
    const t = chartTime(daily ? f.filled_at.slice(0, 10) : f.filled_at);
    const bar = desk.bars.find((b) => b.time >= t);
    if (!bar || (!daily && bar.day !== f.filled_at.slice(0, 10))) continue;
    markers.push({time: bar.time, position: f.side === 'buy' ? 'belowBar' : 'aboveBar',
                  color: f.side === 'buy' ? '#e5484d' : '#2fb06a', shape: f.side === 'buy' ? 'arrowUp' : 'arrowDown',
                  text: (f.side === 'buy' ? 'B ' : 'S ') + money(f.price)});
  }
  markers.sort((a, b) => a.time - b.time);
  chart.markers.setMarkers(markers);
}

// The indicator the person picked, over the same bars: BOLL and SAR on the
// price pane, the others in a pane of their own.
const lineColors = ['#f5c542', '#c084fc', '#38bdf8', '#f97316'];
let indicatorAsked = 0;
async function refreshIndicator() {
  const asked = ++indicatorAsked;  // a later request supersedes this one
  const name = $('indicator').value;
  const clear = () => {
    for (const s of chart.indicator || []) chart.main.removeSeries(s);
    chart.indicator = [];
  };
  if (!name || !desk.watched || desk.period === 'line' || !desk.bars || !desk.bars.length) return clear();
  const params = $('indicator_params').value.split(',').map((x) => x.trim()).filter((x) => x).map(Number);
  const answer = await api('indicator', {code: desk.watched, period: desk.period,
                                         count: barCount(desk.period), adjusted: $('adjusted').checked,
                                         name, params});
  if (asked !== indicatorAsked) return;
  clear();
  if (!answer.ok) {
    $('chart_legend').textContent = answer.reason;
    return;
  }
  const first = desk.bars[0].time;
  const times = answer.times.map(chartTime);
  const overlay = name === 'BOLL' || name === 'SAR';
  Object.entries(answer.lines).forEach(([title, values], i) => {
    const points = [];
    values.forEach((v, k) => { if (v !== null && times[k] >= first) points.push({time: times[k], value: v}); });
    let series;
    if (title === 'MACD') {
      series = chart.main.addSeries(LC.HistogramSeries, {priceLineVisible: false, lastValueVisible: false, title}, 2);
      series.setData(points.map((p) => ({...p, color: p.value >= 0 ? 'rgba(229,72,77,0.7)' : 'rgba(47,176,106,0.7)'})));
    } else {
      const options = {color: lineColors[i % 4], lineWidth: 1, priceLineVisible: false, title};
      if (name === 'SAR') Object.assign(options, {lineVisible: false, pointMarkersVisible: true, pointMarkersRadius: 1.5});
      series = chart.main.addSeries(LC.LineSeries, options, overlay ? 0 : 2);
      series.setData(points);
    }
    chart.indicator.push(series);
  });
  if (!overlay && chart.main.panes()[2]) chart.main.panes()[2].setHeight(120);
}

function scheduleBars() {
  if (desk.barsTimer) return;
  const wait = Math.max(0, 400 - (Date.now() - desk.lastBarsAt));
  desk.barsTimer = setTimeout(() => { desk.barsTimer = null; refreshBars(); }, wait);
}

// --- quote, ticks ------------------------------------------------------------

function showQuote(q) {
  if (!q.ok || q.code !== desk.watched) return;
  const cls = q.change > 0 ? 'up' : q.change < 0 ? 'down' : '';
  $('quote_title').replaceChildren(label(q.code) + ' ', h('span', {className: cls}, `${money(q.last)} ${pct(q.change_ratio)}`));
  const f = [['涨跌', money(q.change)], ['昨收', money(q.previous_close)], ['开盘', money(q.open)],
             ['最高', money(q.high)], ['最低', money(q.low)], ['成交量', q.volume],
             ['成交额', (q.amount / 10000).toFixed(1) + '万'], ['换手率', Number(q.turnover).toFixed(2) + '%'],
             ['量比', Number(q.volume_ratio).toFixed(2)], ['外盘', q.outer_volume], ['内盘', q.inner_volume]];
  if (q.limit_up) f.push(['涨停', money(q.limit_up)], ['跌停', money(q.limit_down)]);
  $('quote_figures').replaceChildren(...f.map(([k, v]) => h('span', {}, k + ' ', h('b', {}, v))));
  const rows = [];
  for (let i = 4; i >= 0; --i) rows.push(['卖' + (i + 1), q.asks[i]]);
  for (let i = 0; i < 5; ++i) rows.push(['买' + (i + 1), q.bids[i]]);
  $('book').replaceChildren(...rows.map(([name, level]) => {
    const c = level.price > q.previous_close ? 'up' : level.price < q.previous_close ? 'down' : '';
    return h('tr', {data: {price: level.price}}, h('td', {}, name),
             h('td', {className: c}, level.price ? money(level.price) : '—'), h('td', {}, level.volume || ''));
  }));
  if (!$('order_price').value) $('order_price').value = money(q.last);
}

async function refreshTicks() {
  if (!desk.watched) return;
  const answer = await api('ticks', {code: desk.watched, count: 30});
  if (!answer.ok) return;
  $('ticks').replaceChildren(...answer.ticks.slice().reverse().map((t) =>
    h('tr', {}, h('td', {}, t.time), h('td', {}, money(t.price)),
      h('td', {className: t.side === 'B' ? 'up' : t.side === 'S' ? 'down' : ''}, t.volume))));
}

async function watch(code) {
  desk.watched = code;
  desk.chartFitted = false;
  $('chart_title').textContent = label(code);
  $('order_code').value = code;
  $('order_price').value = '';
  document.querySelectorAll('#pool li, #watch li').forEach((li) => li.classList.toggle('on', li.dataset.code === code));
  if (!desk.watch.includes(code)) {
    desk.watch.push(code);
    renderWatch();
  }
  const q = await api('quote', {code});
  if (!q.ok) {
    $('quote_title').textContent = label(code);
    $('quote_figures').textContent = q.reason;
    $('book').replaceChildren();
    return;
  }
  showQuote(q);
  refreshBars();
  refreshTicks();
  refreshTicket();
}

// --- the account --------------------------------------------------------------

// A table: its head, then one row per entry (a list of cells, each a node
// or text), or one row saying there is none.
function table(el, head, rows) {
  const none = h('tr', {}, h('td', {colSpan: head.length, className: 'muted'}, '无'));
  el.replaceChildren(h('tr', {}, ...head.map((x) => h('th', {}, x))),
                     ...(rows.length ? rows : [none]));
}
const row = (props, ...cells) => h('tr', props, ...cells.map((c) => c instanceof Node && c.tagName === 'TD' ? c : h('td', {}, c)));

function showAccount(a) {
  const orders = a.orders || [];
  table($('orders'), ['委托时间', '方向', '股票', '价格', '数量', ''], orders.map((o) =>
    row({}, o.placed_at, sideText(o.side), label(o.code), money(o.price), o.volume,
        h('button', {data: {cancel: o.placed_at}}, '撤单'))));
  table($('positions'), ['股票', '数量', '可卖', '成本价', '现价', '市值', '浮动盈亏'], (a.positions || []).map((p) => {
    const gain = (p.price - p.cost) * p.volume;
    return row({data: {code: p.code}}, label(p.code), p.volume, p.sellable, money(p.cost), money(p.price), money(p.value),
               h('td', {className: gain >= 0 ? 'up' : 'down'}, money(gain)));
  }));
  const s = a.assets || {};
  const figure = (k, v, after = '') => h('span', {}, k + ' ', h('b', {}, v), after);
  $('assets').replaceChildren(...(s.ok ? [figure('总资产', money(s.total)), figure('现金', money(s.cash)),
                                          figure('可用', money(s.available)), figure('周期剩余', s.remaining_days, ' 日')]
                                       : [h('span', {className: 'muted'}, s.reason || '')]));
}

async function refreshAccount() {
  const [orders, positions, assets] = await Promise.all([api('orders'), api('positions'), api('assets')]);
  showAccount({orders: orders.orders, positions: positions.positions, assets});
  refreshHistory();
}

async function refreshHistory() {
  const answer = await api('history');
  if (!answer.ok) return;
  desk.fills = answer.trades;
  table($('history'), ['成交时间', '方向', '股票', '价格', '数量', '金额', '佣金', '印花税'], answer.trades.slice().reverse().map((t) =>
    row({}, t.filled_at, sideText(t.side), label(t.code), money(t.price), t.volume, money(t.amount), money(t.commission),
        money(t.stamp_tax))));
  markFills();
}

// The fund curve by its replay dates. A trading period that starts on a
// day earlier than the last point's starts a new stretch of the line: the
// chart needs rising times, so each point takes its date's time made unique
// by its place.
async function refreshFunds() {
  const f = await api('funds');
  if (!f.ok) return;
  let last = 0;
  const data = f.points.map((v, i) => {
    const d = f.dates && f.dates[i];
    let t = d ? chartTime(d) : last + 86400;
    if (t <= last) t = last + 86400;
    last = t;
    return {time: t, value: v};
  });
  chart.fundLine.setData(data);
  chart.funds.timeScale().fitContent();
}

const settingKeys = ['commission', 'stamp_tax', 'sell_only', 't1', 'period_days'];
async function refreshSettings() {
  const s = await api('settings');
  $('settings_message').textContent = s.ok ? '' : s.reason;
  if (s.ok) settingKeys.forEach((k) => { $('set_' + k).value = String(s[k]); });
  desk.settings = s.ok ? s : null;
}

async function saveSettings() {
  const notes = [];
  for (const k of settingKeys) {
    const value = Number($('set_' + k).value);
    if (!desk.settings || desk.settings[k] === value) continue;
    const r = await api('set', {key: k, value});
    notes.push(r.ok ? (r.notice || '已保存') : r.reason);
  }
  await refreshSettings();
  $('settings_message').textContent = notes.join('; ') || '没有改动';
  refreshAccount();
}

async function resetAccount() {
  if (!window.confirm('重置账户会撤销所有委托、清空持仓并重新开始交易周期 (成交历史保留)。确定重置?')) return;
  const r = await api('reset', {confirm: true});
  refreshState();
  refreshAccount();
  refreshFunds();
  await refreshSettings();  // which clears the message: the outcome is said after it
  $('settings_message').textContent = r.ok ? '账户已重置' : r.reason;
}

async function refreshReview() {
  const r = await api('review', {whole: $('review_whole').checked});
  $('review').textContent = r.ok ? r.lines.join('\n') : r.reason;
}

async function refreshTicket() {
  const code = $('order_code').value.trim();
  const price = Number($('order_price').value);
  if (!code || !(price > 0)) return ($('ticket_hint').textContent = '');
  const t = await api('ticket', {code, price});
  if (!t.ok) return ($('ticket_hint').textContent = '');
  desk.ticket = t;
  const buy = document.querySelector('input[name=side]:checked').value === 'buy';
  $('ticket_hint').textContent = buy ? `最多可买 ${t.buyable} 股` : `可卖 ${t.sellable} 股`;
}

// --- the clock ------------------------------------------------------------------

function showClock(c) {
  desk.runMode = c.run_mode;
  desk.playing = c.playing;
  desk.seconds = c.seconds;
  desk.daysStarted = c.days_started;
  $('clock').textContent = c.moment || '--';
  $('mode').textContent = c.run_mode === 1 ? '自由复盘' : c.run_mode === 2 ? '交易模式' : '未选择模式';
  $('play').textContent = c.playing ? '❚❚ 暂停' : '▶ 播放';
  if (document.activeElement !== $('seek')) $('seek').value = c.seconds;
  $('seek_label').textContent = sessionTime(c.seconds);
  $('speed').value = String(c.speed);
  if (c.day_ended) $('control_message').textContent = '当天复盘已结束, 请重新选择复盘日';
}

async function refreshState() {
  const s = await api('state');
  if (!s.ok) return s;
  $('user').textContent = s.signed_in ? '用户 ' + s.user : '未登录';
  $('login_panel').hidden = s.signed_in;
  $('desk').hidden = !s.signed_in;
  $('days_left').textContent = s.run_mode === 2 ? `交易周期剩余 ${s.remaining_days} 个交易日` : '';
  showClock(s.clock);
  return s;
}

async function control(command, body) {
  const answer = await api(command, body);
  $('control_message').textContent = answer.ok ? '' : answer.reason;
  await refreshState();
  if (desk.watched) {
    const q = await api('quote', {code: desk.watched});
    showQuote(q);
    refreshBars();
    refreshTicks();
  }
  return answer;
}

// --- events ---------------------------------------------------------------------

// The event stream, read with fetch so that it carries the token header
// like every call: Server-Sent Events ("event: kind", "data: json", a blank
// line) in chunks. When it ends, the page asks whether the program still
// runs: if not, it says so and stops; otherwise it reads the stream anew.
const eventHandlers = {};
function onEvent(kind, handle) { eventHandlers[kind] = handle; }

function deliverEvent(block) {
  let kind = 'message', data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('event: ')) kind = line.slice(7);
    else if (line.startsWith('data: ')) data += (data ? '\n' : '') + line.slice(6);
  }
  if (block.startsWith(':') || !eventHandlers[kind]) return;
  try {
    eventHandlers[kind]({data});
  } catch (e) {
    console.error(e);
  }
}

async function readEvents() {
  for (;;) {
    if (desk.stopped) return;
    let response;
    try {
      response = await fetch('/api/events', {headers: {[tokenHeader]: token}, cache: 'no-store', credentials: 'omit'});
    } catch {
      return programEnded();
    }
    if (response.status === 403) return openPrinted();
    if (response.ok && response.body) {
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      try {
        for (;;) {
          const {value, done} = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, {stream: true});
          let at;
          while ((at = buffer.indexOf('\n\n')) >= 0) {
            deliverEvent(buffer.slice(0, at));
            buffer = buffer.slice(at + 2);
          }
        }
      } catch {
        // The connection broke: asked below whether the program still runs.
      }
    }
    await sleep(300);
    await api('state');  // a program that ended answers no more: the page says so
    if (!desk.stopped) await sleep(700);
  }
}

function listen() {
  onEvent('clock', (e) => {
    const c = JSON.parse(e.data);
    showClock(c);
    scheduleBars();
  });
  onEvent('quote', (e) => { showQuote(JSON.parse(e.data)); refreshTicks(); });
  onEvent('account', (e) => showAccount(JSON.parse(e.data)));
  onEvent('fill', (e) => {
    const f = JSON.parse(e.data);
    toast(`成交: ${sideText(f.side)} ${label(f.code)} ${f.volume} 股 @ ${money(f.price)} (${f.filled_at})`);
    refreshHistory();
  });
  onEvent('day', (e) => {
    const c = JSON.parse(e.data || '{}');
    toast('复盘日 ' + (c.date || '') + ' 开盘');
    refreshState();
    refreshFunds();
    desk.chartFitted = false;
    scheduleBars();
  });
  // The system's message boxes: a notice, or a question the page may answer
  // (the console may answer it first; the first answer counts).
  onEvent('message', (e) => {
    const m = JSON.parse(e.data);
    if (!m.asks) return toast(m.text);
    const yes = window.confirm(m.text);
    api('answer', {yes});
  });
  onEvent('resync', () => { refreshState(); refreshAccount(); });
  readEvents();
}

// --- wiring ---------------------------------------------------------------------

function renderPool() {
  const q = $('search').value.trim();
  const shown = desk.pool.filter((s) => !q || s.code.includes(q) || s.name.includes(q)).slice(0, 300);
  $('pool').replaceChildren(...shown.map((s) => h('li', {data: {code: s.code}}, h('span', {}, s.code), h('span', {}, s.name))));
}

function renderWatch() {
  $('watch').replaceChildren(...desk.watch.map((c) => h('li', {data: {code: c}}, h('span', {}, label(c)),
                                                     h('span', {data: {unwatch: c}}, '×'))));
}

async function afterLogin() {
  const p = await api('pool');
  desk.pool = p.ok ? p.stocks : [];
  desk.pool.forEach((s) => { desk.names[s.code] = s.name; });
  renderPool();
  await refreshState();
  refreshAccount();
  refreshFunds();
}

function wire() {
  $('login_form').addEventListener('submit', async (e) => {
    e.preventDefault();
    const r = await api('login', {user: $('login_user').value, password: $('login_password').value});
    $('login_message').textContent = r.ok ? '' : r.reason;
    if (r.ok) afterLogin();
  });
  $('replay_button').addEventListener('click', async () => {
    const r = await control('replay', {date: $('day').value});
    $('mode_message').textContent = r.ok ? '' : r.reason;
    desk.chartFitted = false;
  });
  $('trade_button').addEventListener('click', async () => {
    const r = await control('trade');
    $('mode_message').textContent = r.ok ? '' : r.reason;
    desk.chartFitted = false;
    refreshAccount();
  });
  $('play').addEventListener('click', () => control(desk.playing ? 'pause' : 'play'));
  $('speed').addEventListener('change', () => control('speed', {value: Number($('speed').value)}));
  $('seek').addEventListener('change', () => control('seek', {seconds: Number($('seek').value)}));
  $('seek').addEventListener('input', () => { $('seek_label').textContent = sessionTime(Number($('seek').value)); });
  $('play_until').addEventListener('click', () => control('play', {until: $('until').value.trim()}));
  $('next_trade').addEventListener('click', () => desk.watched && control('next', {code: desk.watched}));
  $('search').addEventListener('input', renderPool);
  $('pool').addEventListener('click', (e) => { const li = e.target.closest('li'); if (li) watch(li.dataset.code); });
  $('watch').addEventListener('click', (e) => {
    if (e.target.dataset.unwatch) {
      desk.watch = desk.watch.filter((c) => c !== e.target.dataset.unwatch);
      return renderWatch();
    }
    const li = e.target.closest('li');
    if (li) watch(li.dataset.code);
  });
  $('periods').addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b) return;
    desk.period = b.dataset.period === 'line' ? 'line' : Number(b.dataset.period);
    document.querySelectorAll('#periods button').forEach((x) => x.classList.toggle('on', x === b));
    desk.chartFitted = false;
    refreshBars();
  });
  $('adjusted').addEventListener('change', refreshBars);
  $('review_whole').addEventListener('change', refreshReview);
  $('settings_form').addEventListener('submit', (e) => { e.preventDefault(); saveSettings(); });
  $('reset_button').addEventListener('click', resetAccount);
  $('indicator').addEventListener('change', () => {
    $('indicator_params').value = $('indicator').selectedOptions[0].dataset.params || '';
    refreshIndicator();
  });
  $('indicator_params').addEventListener('change', refreshIndicator);
  $('book').addEventListener('click', (e) => {
    const tr = e.target.closest('tr');
    if (tr && Number(tr.dataset.price) > 0) { $('order_price').value = money(tr.dataset.price); refreshTicket(); }
  });
  ['order_code', 'order_price'].forEach((id) => $(id).addEventListener('change', refreshTicket));
  document.querySelectorAll('input[name=side]').forEach((r) => r.addEventListener('change', refreshTicket));
  $('all_button').addEventListener('click', async () => {
    await refreshTicket();
    if (!desk.ticket) return;
    const buy = document.querySelector('input[name=side]:checked').value === 'buy';
    $('order_volume').value = buy ? desk.ticket.buyable : desk.ticket.sellable;
  });
  $('order_button').addEventListener('click', async () => {
    const side = document.querySelector('input[name=side]:checked').value;
    const body = {code: $('order_code').value.trim(), side, price: Number($('order_price').value),
                  volume: Number($('order_volume').value)};
    const r = await api('order', body);
    const m = $('order_message');
    m.className = r.ok ? 'placed' : 'refused';
    m.textContent = r.ok ? `委托已提交: ${sideText(side)} ${label(body.code)} ${body.volume} 股 @ ${money(body.price)}` : r.reason;
    refreshAccount();
  });
  $('orders').addEventListener('click', async (e) => {
    const at = e.target.dataset.cancel;
    if (!at) return;
    let r = await api('cancel', {placed_at: at});
    if (!r.ok && r.confirm) {
      const list = r.taken.map((o) => `${sideText(o.side)} ${label(o.code)} ${o.volume} 股 @ ${money(o.price)}`).join('\n');
      if (!window.confirm(r.reason + ':\n' + list + '\n确定撤销?')) return;
      r = await api('cancel', {placed_at: at, confirm: true});
    }
    if (!r.ok) toast(r.reason);
    refreshAccount();
  });
  $('tabs').addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b) return;
    document.querySelectorAll('#tabs button').forEach((x) => x.classList.toggle('on', x === b));
    document.querySelectorAll('.tab').forEach((t) => { t.hidden = t.id !== b.dataset.tab; });
    if (b.dataset.tab === 'funds_tab') refreshFunds();
    if (b.dataset.tab === 'review_tab') refreshReview();
    if (b.dataset.tab === 'settings_tab') refreshSettings();
  });
  document.addEventListener('keydown', (e) => {
    if (e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT') return;
    if (e.code === 'Space') { e.preventDefault(); control(desk.playing ? 'pause' : 'play'); }
    if (e.code === 'ArrowRight' && desk.watched) control('next', {code: desk.watched});
  });
}

// For the browser tests: the page's state and its charts.
window.tarselDesk = {desk, chart, toast};

async function main() {
  if (!token) return openPrinted();
  const periods = $('periods');
  const line = document.createElement('button');
  line.dataset.period = 'line';
  line.textContent = '分时';
  periods.insertBefore(line, periods.firstChild);
  makeCharts();
  wire();
  listen();
  const s = await refreshState();
  if (s && s.signed_in) afterLogin();
}

main();
