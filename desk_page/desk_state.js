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
    watch: [],           // the watch list's codes, in the order watched
    watched: '',         // the stock the quote, chart and ticks show
    period: 1,           // the chart's period (chart_data.js)
    fills: [],           // the account's trades, oldest first: each one's place is its `seq`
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

// The answer of the "state" command.
export function applyServerState(state, s) {
  state.signedIn = !!s.signed_in;
  state.user = s.user || '';
  state.remainingDays = s.remaining_days;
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

// The stock the page shows from now on; it joins the watch list. True when
// the watch list changed.
export function watchStock(state, code) {
  state.watched = code;
  if (state.watch.includes(code)) return false;
  state.watch.push(code);
  return true;
}

export function unwatchStock(state, code) {
  state.watch = state.watch.filter((c) => c !== code);
}

// The account's whole history, as the "history" command answers it: it
// replaces what the page held (another user may have signed in).
export function setFills(state, trades) {
  state.fills = trades.map((t, i) => ({...t, seq: i}));
}

// A "fill" event: a trade that joined the account's history at place
// `seq`. The event stream may bring a fill again (a stream that broke and
// was opened anew, a history read while the event was on its way): one
// whose place the page holds changes nothing. Returns whether the fill was
// new to the page, which alone is worth a notice. A fill after a gap (some
// were missed) is kept too; the history read that every fill starts fills
// the gap.
export function mergeFill(state, fill) {
  const seq = Number.isInteger(fill.seq) ? fill.seq : state.fills.length;
  if (state.fills.some((f) => f.seq === seq)) return false;
  state.fills.push({...fill, seq});
  state.fills.sort((a, b) => a.seq - b.seq);
  return true;
}
