// The Tarsel trading desk page: talks to the gui module's server on this
// machine through the API client (api_client.js) and the event stream
// (event_stream.js); the desk's state is in desk_state.js, and each panel
// has its module (chart_view.js, quote_view.js, account_view.js,
// ticket_view.js). This module puts them together: the header and the
// replay's controls, the pool and the watch list, the events, and the page
// stopping for good.
//
// The page asks the server only when the person does something (and once
// when it loads): every event carries what changed, and the page shows it
// as it comes. A command that moves the clock answers with the clock.
import {accessToken} from './token.js';
import {createApiClient, makePageId} from './api_client.js';
import {readEventStream} from './event_stream.js';
import {applyClock, applyMode, applyServerState, applySession, desk, mergeTrades, poolMatches, setPool, stockLabel,
        watchStock} from './desk_state.js';
import {timeSharePeriod} from './chart_data.js';
import {createChartPanel, crosshairTime} from './chart_view.js';
import {createQuotePanel} from './quote_view.js';
import {createAccountPanel} from './account_view.js';
import {createTicketPanel} from './ticket_view.js';
import {createWatchPanel} from './watch_view.js';
import {createWizard} from './wizard.js';
import {createPeriodReview} from './period_review.js';
import {$, h, toast} from './dom.js';
import {money, sideText} from './format.js';
import {dayOf, daySeconds, sessionTime} from './times.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

const connection = {token: accessToken, page: makePageId(), isStopped: () => desk.stopped, onRefused: openPrinted,
                    onEnded: programEnded};
const api = createApiClient(connection);
const chart = createChartPanel({api, state: desk});
const quote = createQuotePanel({state: desk});
const ticket = createTicketPanel({api, state: desk});
const account = createAccountPanel({api, state: desk, onFills: () => chart.markFills()});
const label = (code) => stockLabel(desk, code);
const watchList = createWatchPanel({api, state: desk, onOpen: (code) => watch(code)});
const wizard = createWizard({state: desk, onOpen: (code) => watch(code)});
const periodReview = createPeriodReview({state: desk, playOn: () => control('play')});
// What the browser test measures: a replay step from the server's stamp to
// the page having shown it (ms).
const stepLatencies = [];

// --- the header and the replay's controls ------------------------------------

const dayEndedText = '当天复盘已结束, 请重新选择复盘日';
function showClock(c) {
  applyClock(desk, c);
  $('clock').textContent = desk.moment || '--';
  $('play').textContent = desk.playing ? '❚❚ 暂停' : '▶ 播放';
  if (document.activeElement !== $('seek')) $('seek').value = desk.seconds;
  $('seek_label').textContent = sessionTime(desk.seconds);
  $('speed').value = String(desk.speed);
  // The day's end says so while it holds; a new day (chosen here or at the
  // console) takes the message away.
  if (desk.dayEnded) $('control_message').textContent = dayEndedText;
  else if ($('control_message').textContent === dayEndedText) $('control_message').textContent = '';
  // The date field follows the replay's day unless the person is typing one.
  if (desk.moment && document.activeElement !== $('day')) $('day').value = dayOf(desk.moment);
  showMode();
}

function showSession() {
  $('user').textContent = desk.signedIn ? '用户 ' + desk.user : '未登录';
  $('login_panel').hidden = desk.signedIn || desk.stopped;
  $('desk').hidden = !desk.signedIn || desk.stopped;
  $('account_state').textContent = desk.accountReason;
}

// The messages the page made from a refusal in another run mode (an order
// outside trading mode, a replay day refused) go once the mode changed:
// their cause is gone.
let modeShown = -1;
function clearModeMessages() {
  if (modeShown === desk.runMode) return;
  if (modeShown !== -1) {
    if ($('order_message').className === 'refused') $('order_message').textContent = '';
    $('mode_message').textContent = '';
    $('control_message').textContent = '';
  }
  modeShown = desk.runMode;
}

function showMode() {
  clearModeMessages();
  $('mode').textContent = desk.runMode === 1 ? '自由复盘' : desk.runMode === 2 ? '交易模式' : '未选择模式';
  const p = desk.tradingPeriod;
  $('days_left').textContent = desk.runMode === 2
    ? `交易周期剩余 ${desk.remainingDays} 个交易日` + (p && p.start ? ` (自 ${p.start} 起 ${p.length} 日)` : '') : '';
}

// A command of the replay: its refusal shows beside the controls, the clock
// it answers in the header.
async function control(command, body) {
  const answer = await api(command, body);
  $('control_message').textContent = answer.ok ? '' : answer.reason;
  if (answer.clock) showClock(answer.clock);
  return answer;
}

const playOrPause = () => control(desk.playing ? 'pause' : 'play');
const nextTrade = () => desk.watched && control('next', {code: desk.watched});

// The calendar's trading days offered by the date field, read once when
// the person signs in or first uses the field (never for an event).
let daysOffered = false;
async function offerTradingDays() {
  if (daysOffered || !desk.signedIn) return;
  daysOffered = true;
  const r = await api('trading_days');
  if (!r.ok) return void (daysOffered = false);
  $('trading_day_list').replaceChildren(...r.days.map((d) => h('option', {value: d})));
}

// The picks kept for the user beside the account (the chart's period,
// indicator and parameters, the volume unit): taken when another user
// than the last one signs in, and told to the server when the person
// changes one. Taking them draws nothing anew: the next view the person
// asks for has them.
function takePicks(p) {
  if (!p || !desk.signedIn || desk.picksOf === desk.user) return;
  desk.picksOf = desk.user;
  desk.period = p.period === timeSharePeriod ? timeSharePeriod : Number(p.period);
  document.querySelectorAll('#periods button').forEach((x) => x.classList.toggle('on', x.dataset.period === String(p.period)));
  $('indicator').value = p.indicator;
  $('indicator_params').value = p.params;
  desk.volumeUnit = p.volume_unit;
  $('volume_unit').value = p.volume_unit;
  quote.redraw();
  chart.redrawVolumes();
}

function keepPicks() {
  return api('picks', {period: String(desk.period), indicator: $('indicator').value,
                       params: $('indicator_params').value.replace(/\s/g, ''), volume_unit: desk.volumeUnit});
}

// --- the pool and the watch list --------------------------------------------

// The pool, or what the search field finds in it (as the wizard finds:
// codes, pinyin initials, parts of names).
function renderPool() {
  const q = $('search').value.trim();
  $('pool').replaceChildren(...(q ? wizard.find(q, 300) : poolMatches(desk, '')).map((s) =>
    h('li', {data: {code: s.code}}, h('span', {}, s.code), h('span', {}, s.name))));
}


// The page's view (its stock, its chart) told to the server, which answers
// the quote and the whole series; a later view supersedes an earlier one.
let viewAsked = 0;
async function sendView() {
  if (!desk.watched) return;
  const asked = ++viewAsked;
  const answer = await api('view', chart.viewRequest());
  if (asked !== viewAsked) return;
  if (!answer.ok) {
    chart.clear(answer.reason);
    return quote.showMissing(desk.watched, answer.reason);
  }
  if (answer.quote) showQuote(answer.quote);
  if (answer.bars) chart.applyBars(answer.bars);
}

function showQuote(q) {
  quote.show(q);
  ticket.noteQuote(q);
  if (q && q.ok && q.code === desk.watched) chart.setBase(q.previous_close);
}

function watch(code) {
  const added = watchStock(desk, code);
  chart.refit();
  $('chart_title').textContent = label(code);
  ticket.setStock(code);
  document.querySelectorAll('#pool li, #watch li').forEach((li) => li.classList.toggle('on', li.dataset.code === code));
  if (added) watchList.add(code);
  return sendView();
}

function showPool(stocks) {
  setPool(desk, stocks || []);
  renderPool();
}

// --- events -----------------------------------------------------------------

const eventHandlers = {
  session: (s) => {
    applySession(desk, s);
    // The pool's list is made anew only when it changed (a click on it may be under way).
    if (s.pool && JSON.stringify(s.pool) !== JSON.stringify(desk.pool)) showPool(s.pool);
    takePicks(s.picks);
    showSession();
  },
  mode: (m) => {
    applyMode(desk, m);
    showMode();
    account.showSettings(m.settings);
  },
  clock: (c) => {
    showClock(c);
    if (c.stamp) stepLatencies.push(performance.timeOrigin + performance.now() - c.stamp);
  },
  quote: (q) => showQuote(q),
  bars: (b) => chart.applyBars(b),
  watch: (w) => {
    watchList.show(w);
    // A page loaded (or a user signed in) with nothing open shows the first
    // stock of the user's watch list, as a trader's desk reopens on it.
    if (!desk.watched && desk.signedIn && desk.watch.length) watch(desk.watch[0]);
  },
  account: (a) => {
    account.show(a);
    ticket.showFigures(a.ticket);
  },
  fill: (f) => {
    if (!mergeTrades(desk, [f]).length) return;
    toast(f.forced ? f.text : `成交: ${sideText(f.side)} ${label(f.code)} ${f.volume} 股 @ ${money(f.price)} (${f.filled_at})`);
    chart.markFills();
  },
  notice: (n) => {
    // A period's end shows its review (and waits for 继续) instead of a notice.
    if (n.kind === 'period_end') return periodReview.show(n);
    toast(n.text);
    if (n.kind === 'day_start') chart.refit();
  },
  // A stock's data on its way (with the files moving now), or in: the line
  // stays in the header while something comes; the quote and chart that
  // waited for it come as their own events.
  downloads: (d) => {
    const line = $('downloads');
    line.textContent = d.text;
    line.hidden = !d.coming;
  },
  // The system's message boxes: a notice, or a question the person answers
  // (the console may answer it first; the first answer counts).
  message: (m) => {
    if (!m.asks) return toast(m.text);
    api('answer', {yes: window.confirm(m.text)});
  },
};

function listen() {
  readEventStream({
    ...connection,
    onEvent: ({kind, data}) => {
      const handle = eventHandlers[kind];
      if (handle) handle(JSON.parse(data || '{}'));
    },
    // A stream that ended: a program that ended answers no more, and the
    // page says so; otherwise the stream is read anew (and its first events
    // bring the whole state again).
    afterBreak: async () => {
      await sleep(300);
      await api('state');
      if (!desk.stopped) await sleep(700);
    },
  });
}

// --- wiring -----------------------------------------------------------------

function wire() {
  $('login_form').addEventListener('submit', async (e) => {
    e.preventDefault();
    const r = await api('login', {user: $('login_user').value, password: $('login_password').value});
    $('login_message').textContent = r.ok ? '' : r.reason;
    if (r.ok) {
      account.refreshHistory();  // the session event shows the desk
      offerTradingDays();
    }
  });
  $('day').addEventListener('focus', offerTradingDays);
  $('replay_button').addEventListener('click', async () => {
    const r = await control('replay', {date: $('day').value});
    $('mode_message').textContent = r.ok ? '' : r.reason;
    chart.refit();
  });
  $('trade_button').addEventListener('click', async () => {
    const r = await control('trade');
    $('mode_message').textContent = r.ok ? '' : r.reason;
    chart.refit();
  });
  $('play').addEventListener('click', playOrPause);
  $('speed').addEventListener('change', () => control('speed', {value: Number($('speed').value)}));
  // In free replay the seek bar's end is the day's last second: the end
  // itself would end the day, and free replay would move on to the next.
  $('seek').addEventListener('change', () => {
    const seconds = Number($('seek').value);
    control('seek', {seconds: desk.runMode === 1 ? Math.min(seconds, daySeconds - 1) : seconds});
  });
  $('seek').addEventListener('input', () => { $('seek_label').textContent = sessionTime(Number($('seek').value)); });
  $('play_until').addEventListener('click', () => control('play', {until: $('until').value.trim()}));
  $('next_trade').addEventListener('click', nextTrade);
  $('search').addEventListener('input', renderPool);
  $('search').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    const first = $('pool').querySelector('li');
    if (first) watch(first.dataset.code);
  });
  wizard.wire();
  periodReview.wire();
  $('pool').addEventListener('click', (e) => { const li = e.target.closest('li'); if (li) watch(li.dataset.code); });
  watchList.wire();
  $('periods').addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b) return;
    desk.period = b.dataset.period === timeSharePeriod ? timeSharePeriod : Number(b.dataset.period);
    document.querySelectorAll('#periods button').forEach((x) => x.classList.toggle('on', x === b));
    chart.refit();
    sendView();
    keepPicks();
  });
  $('adjusted').addEventListener('change', () => { chart.refit(); sendView(); });
  $('newest').addEventListener('click', () => chart.showNewest());
  $('indicator').addEventListener('change', () => {
    $('indicator_params').value = '';  // the server answers the indicator's usual parameters
    sendView();
    keepPicks();
  });
  $('indicator_params').addEventListener('change', () => { sendView(); keepPicks(); });
  $('volume_unit').addEventListener('change', () => {
    desk.volumeUnit = $('volume_unit').value;
    quote.redraw();
    chart.redrawVolumes();
    watchList.render();
    keepPicks();
  });
  $('book').addEventListener('click', (e) => {
    const tr = e.target.closest('tr');
    if (tr && Number(tr.dataset.price) > 0) ticket.setPrice(tr.dataset.price);
  });
  account.wire();
  ticket.wire();
  $('tabs').addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b) return;
    document.querySelectorAll('#tabs button').forEach((x) => x.classList.toggle('on', x === b));
    document.querySelectorAll('.tab').forEach((t) => { t.hidden = t.id !== b.dataset.tab; });
    if (b.dataset.tab === 'history_tab') account.refreshHistory();
    if (b.dataset.tab === 'funds_tab') chart.refreshFunds();
    if (b.dataset.tab === 'review_tab') account.refreshReview();
    if (b.dataset.tab === 'settings_tab') account.refreshSettings();
  });
  document.addEventListener('keydown', (e) => {
    // F5 switches between the time-share line and the candles, wherever
    // the focus is (the browser reloads on Ctrl-R and its button).
    if (e.key === 'F5' && !e.ctrlKey && !e.metaKey && !e.shiftKey && !e.altKey) {
      e.preventDefault();
      return switchTimeShare();
    }
    if (e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT') return;
    // A letter or digit opens the wizard with it.
    if (desk.signedIn && e.key.length === 1 && /[0-9a-z]/i.test(e.key) && !e.ctrlKey && !e.metaKey && !e.altKey) {
      e.preventDefault();
      return wizard.open(e.key);
    }
    // PageUp/PageDown walk the watch list, unless a list has the focus
    // (the keys then scroll it).
    if ((e.key === 'PageUp' || e.key === 'PageDown') && !(document.activeElement && document.activeElement.closest('.list'))) {
      e.preventDefault();
      return walkWatch(e.key === 'PageDown' ? 1 : -1);
    }
    if (e.code === 'Space') { e.preventDefault(); playOrPause(); }
    if (e.code === 'End') chart.showNewest();
    // While the chart's crosshair shows, the arrows move it and zoom;
    // otherwise → steps to the stock's next trade.
    if (chart.crosshairShown()) {
      const keys = {ArrowLeft: () => chart.stepCrosshair(-1), ArrowRight: () => chart.stepCrosshair(1),
                    ArrowUp: () => chart.zoom(1), ArrowDown: () => chart.zoom(-1), Escape: () => chart.releaseCrosshair()};
      if (keys[e.code]) {
        e.preventDefault();
        keys[e.code]();
      }
      return;
    }
    if (e.code === 'ArrowRight') nextTrade();
  });
}

// The candle period F5 goes back to from the time-share line.
let candlePeriod = 5;
function switchTimeShare() {
  if (desk.period !== timeSharePeriod) candlePeriod = desk.period;
  const to = desk.period === timeSharePeriod ? candlePeriod : timeSharePeriod;
  const b = document.querySelector(`#periods button[data-period="${to}"]`);
  if (b) b.click();
}

// The watched stock's neighbour in the watch list (round at its ends).
function walkWatch(step) {
  const list = desk.watch;
  if (!list.length) return;
  const at = list.indexOf(desk.watched);
  const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length;
  if (list[next] !== desk.watched) watch(list[next]);
}

// For the browser test: the page's state, the chart's series, the
// notices and the step latencies. Nothing of the page reads it.
window.tarselDesk = {desk, chart: chart.series, toast, stepLatencies, chartText: (t) => crosshairTime(t, false),
                     reviewPoints: () => periodReview.points()};

async function main() {
  if (!accessToken) return openPrinted();
  const line = h('button', {data: {period: timeSharePeriod}}, '分时');
  $('periods').insertBefore(line, $('periods').firstChild);
  chart.make();
  wire();
  listen();
  const s = await api('state');
  if (!s.ok) return;
  applyServerState(desk, s);
  takePicks(s.session && s.session.picks);
  showSession();
  showClock(s.clock);
  // A page loaded while the replay waits after a period's end shows its review.
  if (s.period_review) periodReview.show({review: s.period_review});
  if (desk.signedIn) {
    account.refreshHistory();
    offerTradingDays();
  }
}

main();
