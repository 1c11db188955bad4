// The desk page's state: what the server said (sign-in, the replay's clock,
// the stock pool, the account's fills) and what the person chose (the
// watched stock, the chart's period, the watch list). This module owns it:
// `desk` is the page's one state, and every change goes through the
// operations below, which take the state as their first argument so that
// the unit tests run them on states of their own. Nothing here touches the
// page.

export function createDeskState() {
  return {
    stopped: false,      // the page has given up for good (no token, or the program ended)
    signedIn: false,
    user: '',
    runMode: 0,          // 0 none, 1 free replay, 2 trading
    remainingDays: 0,
    moment: '',          // the replay's "YYYY-MM-DD HH:MM:SS", '' before a day is chosen
    playing: false,
    seconds: 0,          // trading seconds of the day (times.js)
    speed: 1,
    dayEnded: false,
    daysStarted: 0,      // counts every day the replay has begun
    pool: [],            // the stocks of the pool: {code, name}
    names: {},           // code -> name, from the pool
    watch: [],           // the watch list's codes, in the order watched (the server keeps it for the user)
    watchRows: [],       // the list's quotes at the replay moment, as the "watch" event told them
    watchDamage: '',     // why the server read a damaged list file as empty, '' none
    watched: '',         // the stock the quote, chart and ticks show
    period: 1,           // the chart's period (chart_data.js)
    fills: [],           // the account's trades known to the page, in the order they were made
    accountState: 0,     // the database's account state (0 no user ... 4 damaged)
    accountReason: '',   // why the account cannot be used, '' when it can
    tradingPeriod: null, // the trading period: {start, length, days_left}, null outside trading
    settings: null,      // the account's settings, null when no account is open
    volumeUnit: 'lot',   // volumes shown in 'lot' (手) or 'share' (股), the user's pick
    picksOf: '',         // the user whose kept picks the page took last
  };
}

export const desk = createDeskState();

// The clock of a "clock" event or of the state answer.
export function applyClock(state, clock) {
  state.runMode = clock.run_mode;
  state.playing = clock.playing;
  state.seconds = clock.seconds;
  state.speed = clock.speed;
  state.moment = clock.moment || '';
  state.dayEnded = !!clock.day_ended;
  state.daysStarted = clock.days_started;
}

// The answer of the "state" command: the session, the mode and the clock.
export function applyServerState(state, s) {
  applySession(state, s.session);
  applyMode(state, s.mode);
  applyClock(state, s.clock);
}

export function setPool(state, stocks) {
  state.pool = stocks;
  for (const s of stocks) state.names[s.code] = s.name;
}

// The pool's stocks whose code or name holds `query` (all for ''), at
// most `limit` of them.
export function poolMatches(state, query, limit = 300) {
  const q = query.trim();
  return state.pool.filter((s) => !q || s.code.includes(q) || s.name.includes(q)).slice(0, limit);
}

// "600000 浦发银行", or the code alone when its name is not known.
export const stockLabel = (state, code) => code + (state.names[code] ? ' ' + state.names[code] : '');

// The stock the page shows from now on. True when it is not on the watch
// list (the page then adds it there, through the server).
export function watchStock(state, code) {
  state.watched = code;
  return !state.watch.includes(code);
}

// A "watch" event: the user's list and its quotes, the server's word.
export function applyWatch(state, w) {
  state.watch = (w.codes || []).slice();
  state.watchRows = w.rows || [];
  state.watchDamage = w.damage || '';
}

export function unwatchStock(state, code) {
  state.watch = state.watch.filter((c) => c !== code);
}

// A "session" event: who is signed in and the account's state.
export function applySession(state, s) {
  if (state.user !== (s.user || '') || !s.signed_in) state.fills = [];  // another user's trades are not this one's
  state.signedIn = !!s.signed_in;
  state.user = s.user || '';
  state.accountState = s.account_state;
  state.accountReason = s.reason || '';
}

// A "mode" event: the run mode, the trading period and the settings.
export function applyMode(state, m) {
  state.runMode = m.run_mode;
  state.remainingDays = m.remaining_days;
  state.tradingPeriod = m.period || null;
  state.settings = m.settings || null;
}

// What tells one trade from another: every field the server gives.
const tradeKey = (t) => [t.code, t.side, t.price, t.volume, t.amount, t.commission, t.stamp_tax, t.filled_at].join('|');

// Trades the page learnt of (the history read, today's trades of an
// "account" event, a "fill" event) merged into those it holds: a trade it
// holds already changes nothing, also when it comes again (the stream
// broke and was read anew, a list and an event told of it both). Two
// trades alike in every field are two when a list holds both. Answers the
// trades that were new to the page, which alone are worth a notice.
export function mergeTrades(state, trades) {
  const held = new Map();
  for (const f of state.fills) held.set(tradeKey(f), (held.get(tradeKey(f)) || 0) + 1);
  const seen = new Map(), added = [];
  for (const t of trades) {
    const k = tradeKey(t);
    seen.set(k, (seen.get(k) || 0) + 1);
    if (seen.get(k) > (held.get(k) || 0)) {
      added.push(t);
      held.set(k, seen.get(k));
    }
  }
  if (added.length) {
    state.fills = state.fills.concat(added.map((t) => ({...t})));
    state.fills.sort((a, b) => (a.filled_at < b.filled_at ? -1 : a.filled_at > b.filled_at ? 1 : 0));
  }
  return added;
}
