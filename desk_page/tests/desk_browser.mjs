// The trading desk page in a real headless Chromium (Debian's, from PATH),
// against a running product whose desk address is the first argument.
// Screenshots go to the directory of the second. Prints one line per check
// ("ok ..." or "FAILED ...") and the figures ("figure ..."), and exits 1
// when any check failed. When done with the running program, it leaves the
// file "end_program" there and checks what the page says once the program
// has ended.
import puppeteer from 'puppeteer-core';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const [address, shots] = process.argv.slice(2);
const suiteBegan = Date.now();
let failed = 0;
const check = (ok, what, detail = '') => {
  console.log((ok ? 'ok ' : 'FAILED ') + what + (ok || !detail ? '' : ': ' + detail));
  if (!ok) failed += 1;
};
const figure = (what, value, target) =>
  console.log(`figure ${what}: ${value.toFixed(0)} ms (target <= ${target} ms) ${value <= target ? 'ok' : 'ABOVE TARGET'}`);

const chromium = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], {encoding: 'utf8'}).trim();
const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--lang=zh-CN'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox', '--disable-dev-shm-usage');
const browser = await puppeteer.launch({executablePath: chromium, headless: true, args,
                                        defaultViewport: {width: 1440, height: 900}});
const page = await browser.newPage();
const dialogs = [];
page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
// Every request the page makes to the desk's commands, in order.
const commands = [];
page.on('request', (r) => { if (r.url().includes('/api/') && r.method() === 'POST') commands.push(r.url().replace(/.*\/api\//, '')); });
// A line typed at the program's console (the C++ side of the test sends it).
const consoleSays = async (line) => {
  const file = path.join(shots, 'console_command');
  while (fs.existsSync(file)) await new Promise((r) => setTimeout(r, 20));
  fs.writeFileSync(file + '.part', line);
  fs.renameSync(file + '.part', file);
  while (fs.existsSync(file)) await new Promise((r) => setTimeout(r, 20));
};
const median = (list) => { const a = list.slice().sort((x, y) => x - y); return a[Math.floor(a.length / 2)]; };
// Every script the page compiles, as Chromium's debugger reports it: the
// page may run its own module files and the chart library's module, and
// nothing else (no inline script, no script of another address).
const pageModules = fs.readdirSync(path.join(path.dirname(fileURLToPath(import.meta.url)), '..'))
    .filter((f) => f.endsWith('.js'));
const chartModule = 'lightweight-charts.standalone.production.mjs';
const compiled = [];
const debuggerSession = await page.createCDPSession();
debuggerSession.on('Debugger.scriptParsed', (s) => {
  if (s.url.startsWith('pptr:')) return;  // this test's page.evaluate()
  const e = {url: s.url, module: !!s.isModule};
  // A script without an address: this test's waitForFunction() makes its
  // function there from the text it was given; anything else is a stranger.
  if (!s.url) e.source = debuggerSession.send('Debugger.getScriptSource', {scriptId: s.scriptId}).then(
      (r) => r.scriptSource, () => '');
  compiled.push(e);
});
await debuggerSession.send('Debugger.enable');
const deskOrigin = new URL(address).origin;
const token = new URL(address).hash.replace('#token=', '');
const hostile = '<img src=x onerror=alert(1)>';

// Another local user's server on another port of 127.0.0.1: it records
// every request it gets, and its page frames the desk.
const seen = [];
const other = http.createServer((req, res) => {
  seen.push({url: req.url, headers: req.headers});
  res.setHeader('Content-Type', 'text/html; charset=utf-8');
  res.end(`<!doctype html><title>another port</title><h1>another port</h1>
<iframe id="desk" src="${deskOrigin}/" width="800" height="500"></iframe>`);
});
await new Promise((r) => other.listen(0, '127.0.0.1', r));
const otherOrigin = `http://127.0.0.1:${other.address().port}`;

const inPage = (fn, ...a) => page.evaluate(fn, ...a);
const api = (command, body = {}) => inPage(async (c, b) => {
  const r = await fetch('/api/' + c, {method: 'POST', body: JSON.stringify(b),
                                      headers: {'Content-Type': 'application/json', 'X-Tarsel-Token': sessionStorage.getItem('tarsel_token')}});
  return r.json();
}, command, body);
const waitedFor = new Set();  // the texts of the functions waitFor() had the page run
const waitFor = async (fn, ms, ...a) => {
  waitedFor.add(`(function anonymous(\n) {\nreturn ${fn}\n})`);
  try {
    await page.waitForFunction(fn, {timeout: ms, polling: 50}, ...a);
    return true;
  } catch {
    return false;
  }
};
// Polls `probe` (a node-side async function answering {ok, detail}) until
// it says ok or `ms` pass; answers its last word.
const settle = async (probe, ms = 8000) => {
  const until = Date.now() + ms;
  let r;
  for (;;) {
    r = await probe();
    if (r.ok || Date.now() > until) return r;
    await new Promise((res) => setTimeout(res, 100));
  }
};
const sizes = [[1440, 900], [1024, 700], [1920, 1080]];
// The page at each window size: no page scroll bar, the ticket's button
// and message inside the window, the chart given the spare height, a
// screenshot of each.
const layoutAtSizes = async (name) => {
  for (const [width, height] of sizes) {
    await page.setViewport({width, height});
    await new Promise((r) => setTimeout(r, 150));
    const box = await inPage(() => {
      const rect = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                             return {top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height}; };
      const m = document.getElementById('order_message');
      return {w: innerWidth, h: innerHeight, scrollH: document.documentElement.scrollHeight,
              scrollW: document.documentElement.scrollWidth, button: rect('order_button'), message: rect('order_message'),
              messageCut: m.scrollHeight > m.clientHeight + 1, chart: rect('chart'), bottom: rect('bottom'),
              panes: window.tarselDesk.chart.main.panes().map((p) => p.getHeight())};
    });
    // The price pane keeps the larger part of the chart beside volume and
    // the indicator.
    const paneTotal = box.panes.reduce((a, b) => a + b, 0);
    check(box.panes.length >= 2 && box.panes[0] >= paneTotal / 2,
          `${name} at ${width}x${height}: the price pane takes at least half of the chart`, JSON.stringify(box.panes));
    const inside = (r) => r.top >= 0 && r.bottom <= box.h && r.left >= 0 && r.right <= box.w;
    check(box.scrollH <= box.h && box.scrollW <= box.w && inside(box.button) && inside(box.message) && !box.messageCut &&
          box.chart.height >= box.h - 520 && box.bottom.bottom <= box.h,
          `${name} at ${width}x${height}: the page fits the window, the ticket and its message in view, the chart takes the spare height`,
          JSON.stringify(box));
    await page.screenshot({path: path.join(shots, `${name}_${width}x${height}.png`)});
  }
  await page.setViewport({width: 1440, height: 900});
};
// The chart as drawn against the database's bars of the same view: every
// series holds the view's data and nothing of another view's.
const requestOf = {line: [0, 1], 0: [0, 2], 1: [1, 5], 2: [2, 10], 3: [3, 20], 4: [4, 20], 5: [5, 120], 6: [6, 120]};
const chartMatches = async (period) => {
  const [p, count] = requestOf[period];
  const answer = await api('bars', {code: '600000', period: p, count, adjusted: true});
  const drawn = await inPage(() => {
    const {chart} = window.tarselDesk;
    const times = (s) => s.data().map((d) => d.time);
    const valued = (s) => s.data().filter((d) => d.value !== undefined).length;
    return {candles: chart.candles.data().map((d) => [d.time, d.close]), line: times(chart.line), lineValued: valued(chart.line),
            average: times(chart.average).length, volume: times(chart.volume), ma: chart.ma.map((m) => m.series.data().length),
            indicator: chart.indicator.map((s) => times(s)), period: window.tarselDesk.desk.period,
            range: chart.main.timeScale().getVisibleLogicalRange(),
            legend: document.getElementById('chart_legend').textContent};
  });
  const toTime = (t) => Date.parse(t.length === 10 ? t + 'T00:00:00Z' : t.replace(' ', 'T') + 'Z') / 1000;
  let bars = answer.bars.map((b) => [toTime(b.time), b.close]);
  if (period === 'line') {
    const day = answer.bars.length ? answer.bars[answer.bars.length - 1].time.slice(0, 10) : '';
    bars = answer.bars.filter((b) => b.time.startsWith(day)).map((b) => [toTime(b.time), b.close]);
    // The day's axis: 241 points from 9:30 to 15:00, the opening and the
    // bars so far drawn.
    const ok = String(drawn.period) === 'line' && drawn.candles.length === 0 && drawn.range &&
      Math.abs(drawn.range.from) < 0.5 && Math.abs(drawn.range.to - 240) < 0.5 &&
      drawn.lineValued === bars.length + 1 && drawn.average === bars.length + 1 && drawn.legend.includes('均价') &&
      !drawn.legend.includes('DIF') && drawn.ma.every((n) => n === 0) &&
      drawn.indicator.length === 0 && JSON.stringify(drawn.volume) === JSON.stringify(bars.map((b) => b[0])) &&
      bars.every(([t]) => drawn.line.includes(t));
    return {ok, detail: JSON.stringify({drawn: {...drawn, line: drawn.line.length, volume: drawn.volume.length}, bars: bars.length})};
  }
  const candleTimes = new Set(bars.map((b) => b[0]));
  const ok = String(drawn.period) === String(period) && bars.length > 0 &&
    JSON.stringify(drawn.candles) === JSON.stringify(bars) && drawn.line.length === 0 && drawn.average === 0 &&
    JSON.stringify(drawn.volume) === JSON.stringify(bars.map((b) => b[0])) &&
    drawn.ma.every((n, i) => n === Math.max(0, bars.length - [5, 10, 20][i] + 1)) &&
    drawn.indicator.every((times) => times.every((t) => candleTimes.has(t)));
  return {ok, detail: JSON.stringify({drawn: drawn.candles.length, bars: bars.length, line: drawn.line.length,
                                      ma: drawn.ma, volume: drawn.volume.length, period: drawn.period})};
};
// The watch list's rows as the page shows them against the quotes the
// server answers now: the listed codes in order, each row's last price,
// change and volume (in 手) those of its quote.
const watchRowsMatch = async (codes) => {
  const rows = await inPage(() => [...document.querySelectorAll('#watch li')].map((li) => {
    const field = (f) => (li.querySelector(`[data-field="${f}"]`) || {}).textContent;
    return {code: li.dataset.code, last: field('last'), change: field('change'), volume: field('volume')};
  }));
  const expected = [];
  for (const code of codes) {
    const q = await api('quote', {code});
    if (!q.ok || !q.traded) {
      expected.push({code, last: q.ok ? '尚无成交' : '无数据', change: '', volume: ''});
      continue;
    }
    const lots = q.volume % 100 === 0 ? String(q.volume / 100) : (q.volume / 100).toFixed(1);
    expected.push({code, last: q.last.toFixed(2), change: (q.change_ratio >= 0 ? '+' : '') + q.change_ratio.toFixed(2) + '%',
                   volume: lots + '手'});
  }
  return {ok: JSON.stringify(rows) === JSON.stringify(expected), rows, detail: JSON.stringify({rows, expected})};
};
const watchListChecks = async () => {
  const asked = commands.length;
  await consoleSays('watch 600002');
  check(await waitFor(() => !!document.querySelector('#watch li[data-code="600002"] [data-field="last"]'), 10000) &&
        commands.length === asked, 'a console watch reaches the page\'s watch list with its quote, the page asking nothing',
        JSON.stringify(commands.slice(asked)));
  const codes = await inPage(() => window.tarselDesk.desk.watch.slice());
  let r = await settle(() => watchRowsMatch(codes));
  check(codes.includes('600000') && codes.includes('600002') && r.ok && r.rows.some((row) => row.code === '600000' && row.volume),
        'the watch list\'s rows show each stock\'s last price, change and volume', r.detail);
  const before = r.rows;
  await consoleSays('seek 13:30');
  r = await settle(async () => {
    const m = await watchRowsMatch(codes);
    return {...m, ok: m.ok && m.rows.every((row, i) => !row.volume || row.volume !== before[i].volume)};
  });
  check(r.ok, 'the watch list follows the replay', r.detail);
  await page.screenshot({path: path.join(shots, 'desk_watch_list.png')});
  await page.reload({waitUntil: 'domcontentloaded'});
  r = await settle(async () => (await inPage(() => window.tarselDesk.desk.signedIn)) ? watchRowsMatch(codes)
                                                                                    : {ok: false, detail: 'not signed in'});
  check(r.ok, 'a reload keeps the watch list with its quotes', r.detail);
  // A click on a row opens its stock.
  await page.click('#watch li[data-code="600002"] .w_name');
  check(await waitFor(() => document.getElementById('quote_title').textContent.includes('600002') &&
                            document.querySelector('#watch li[data-code="600002"]').classList.contains('on'), 10000),
        'a click on a watch list row opens its stock');
  // A damaged list file: reported on the page, read as an empty list; a
  // stock opened then starts the list afresh.
  fs.writeFileSync(path.join(shots, 'damage_watch'), '');
  while (fs.existsSync(path.join(shots, 'damage_watch'))) await new Promise((res) => setTimeout(res, 20));
  await consoleSays('seek 13:31');
  check(await waitFor(() => document.getElementById('watch_message').textContent.includes('watch_trader.db 已损坏') &&
                            document.querySelectorAll('#watch li').length === 0, 10000),
        'a damaged watch list file is reported and read as empty',
        await inPage(() => document.getElementById('watch_message').textContent));
  await page.screenshot({path: path.join(shots, 'desk_watch_damaged.png')});
  await page.click('#pool li[data-code="600000"]');
  check(await waitFor(() => document.getElementById('watch_message').textContent === '' &&
                            document.querySelectorAll('#watch li').length === 1 &&
                            !!document.querySelector('#watch li[data-code="600000"] [data-field="last"]'), 10000),
        'the next stock opened replaces the damaged file with a list of its own');
};
const clickPeriod = (period) => page.click(`#periods button[data-period="${period}"]`);
const clockAt = (text) => waitFor((t) => document.getElementById('clock').textContent.includes(t), 20000, text);

try {
  // Sign in.
  const first = await page.goto(address, {waitUntil: 'domcontentloaded'});
  check(page.url() === deskOrigin + '/' && await inPage(() => sessionStorage.getItem('tarsel_token')) === token,
        'the token left the address bar for the tab\'s storage', page.url());
  check(first.headers()['content-security-policy'] === "default-src 'self'; script-src 'self'; connect-src 'self'; " +
        "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'" &&
        first.headers()['referrer-policy'] === 'no-referrer', 'the page comes with its policy',
        JSON.stringify(first.headers()));
  check((await page.cookies(deskOrigin)).length === 0, 'the desk sets no cookie');
  await page.type('#login_user', 'trader');
  await page.type('#login_password', 'e2e-pass');
  await page.click('#login_form button');
  check(await waitFor(() => !document.getElementById('desk').hidden, 10000), 'signed in');
  check(await waitFor(() => document.querySelectorAll('#pool li').length > 0, 10000), 'the stock pool is listed');
  check(await inPage((h) => document.querySelector('#pool li[data-code="600000"] span:last-child').textContent === h,
                     hostile), 'the hostile stock name is shown as text in the pool');
  await page.screenshot({path: path.join(shots, 'desk_signed_in.png')});

  // A reload keeps working: the token is still in the tab's storage.
  await page.reload({waitUntil: 'domcontentloaded'});
  check(await waitFor(() => !document.getElementById('desk').hidden, 10000) &&
        await waitFor(() => document.querySelectorAll('#pool li').length > 0, 10000), 'a reload keeps the desk');

  // What ran on the page, twice loaded by now: its modules, every one, and
  // nothing else.
  const allowed = new Set([...pageModules, chartModule].map((f) => deskOrigin + '/' + f));
  for (const s of compiled) if (s.source) s.source = await s.source;
  // The pinyin package's modules are served from pinyin-pro/ beside the page.
  const pinyinModule = (u) => u.startsWith(deskOrigin + '/pinyin-pro/') && u.endsWith('.mjs');
  const strangers = compiled.filter((s) => !((allowed.has(s.url) || pinyinModule(s.url)) && s.module) &&
                                           !waitedFor.has(s.source));
  const ran = new Set(compiled.map((s) => s.url));
  const unused = [...allowed].filter((u) => !ran.has(u));
  check(compiled.length > 0 && strangers.length === 0 && unused.length === 0,
        'the page runs its module files and no other script',
        JSON.stringify({strangers, unused}));
  await debuggerSession.send('Debugger.disable');

  // The page-request figure: desk.css, from fetch to the whole answer.
  const samples = await inPage(async () => {
    const out = [];
    for (let i = 0; i < 120; ++i) {
      const begin = performance.now();
      const r = await fetch('desk.css', {cache: 'no-store'});
      await r.text();
      out.push(performance.now() - begin);
    }
    return out;
  });
  const cssMedian = median(samples);
  console.log(`figure a page request (desk.css, median of ${samples.length}): ${cssMedian.toFixed(2)} ms (target <= 5 ms) ` +
              (cssMedian <= 5 ? 'ok' : 'ABOVE TARGET'));

  // Replay days: the date field offers the calendar's trading days as
  // YYYY-MM-DD; a Saturday and a day after the calendar are refused with
  // the desk's reason, and nothing starts.
  check(await waitFor(() => document.querySelectorAll('#trading_day_list option').length > 0, 5000) &&
        await inPage(() => { const days = [...document.querySelectorAll('#trading_day_list option')].map((o) => o.value);
                             return days.includes('2010-01-05') && !days.includes('2010-01-09') &&
                                    days.every((d) => /^\d{4}-\d{2}-\d{2}$/.test(d)) &&
                                    /^\d{4}-\d{2}-\d{2}$/.test(document.getElementById('day').value); }),
        'the date field reads YYYY-MM-DD and offers the trading days');
  for (const day of ['2010-01-09', '2011-06-01']) {
    await page.$eval('#day', (e, d) => { e.value = d; }, day);
    await page.click('#replay_button');
    check(await waitFor((d) => document.getElementById('mode_message').textContent.includes(d + ' 不是交易日'), 5000, day) &&
          await inPage(() => window.tarselDesk.desk.runMode === 0),
          `the replay of ${day} is refused as no trading day`, await page.$eval('#mode_message', (e) => e.textContent));
  }
  // Free replay, the stock watched, played to 10:30.
  await page.$eval('#day', (e) => { e.value = '2010-01-05'; });
  await page.click('#replay_button');
  check(await clockAt('2010-01-05 09:30:00'), 'free replay of 2010-01-05 starts at 9:30');
  await page.click('#pool li[data-code="600000"]');
  check(await waitFor(() => document.getElementById('quote_title').textContent.includes('600000'), 10000), 'the quote shows 600000');
  check(await inPage((h) => document.getElementById('quote_title').textContent.includes(h) &&
                            document.getElementById('watch').textContent.includes(h), hostile),
        'the hostile name is text in the quote title and the watch list');
  await page.$eval('#until', (e) => { e.value = '10:30'; });
  await page.$eval('#speed', (e) => { e.value = '0'; e.dispatchEvent(new Event('change')); });
  await page.click('#play_until');
  check(await clockAt('2010-01-05 10:30:00'), 'played to 10:30');
  // The burst of steps at full speed ends with the page showing the latest
  // state: the clock, the quote and its latest trade as the server has them.
  const latest = await api('quote', {code: '600000'});
  const ticksNow = await api('ticks', {code: '600000', count: 1});
  check(await waitFor((q, t) => document.getElementById('quote_title').textContent.includes(Number(q).toFixed(2)) &&
                                document.querySelector('#ticks tr td') &&
                                document.querySelector('#ticks tr td').textContent === t, 5000,
                      latest.last, ticksNow.ticks[0].time),
        'after a burst at full speed the page shows the latest quote and trade', JSON.stringify([latest.last, ticksNow.ticks[0]]));
  // The candles in the page are the bars the database answers.
  const same = await inPage(async () => {
    const {desk, chart} = window.tarselDesk;
    await new Promise((r) => setTimeout(r, 100));
    const r = await fetch('/api/bars', {method: 'POST', headers: {'Content-Type': 'application/json', 'X-Tarsel-Token': sessionStorage.getItem('tarsel_token')},
                                        body: JSON.stringify({code: '600000', period: 1, count: 5, adjusted: true})});
    const answer = await r.json();
    const drawn = chart.candles.data();
    const last = answer.bars[answer.bars.length - 1], lastDrawn = drawn[drawn.length - 1];
    return {count: answer.bars.length, drawn: drawn.length, close: last.close, drawnClose: lastDrawn && lastDrawn.close,
            high: last.high, drawnHigh: lastDrawn && lastDrawn.high, period: desk.period};
  });
  check(same.count > 0 && same.count === same.drawn && same.close === same.drawnClose && same.high === same.drawnHigh,
        'the candles equal the database\'s five-minute bars', JSON.stringify(same));
  // An indicator pane from the formula module.
  await page.select('#indicator', 'MACD');
  check(await waitFor(() => (window.tarselDesk.chart.indicator || []).length === 3 &&
                             window.tarselDesk.chart.indicator[2].data().length > 0, 10000), 'the MACD pane is drawn');
  await page.screenshot({path: path.join(shots, 'desk_replay_1030.png')});

  // Switching views: each switch leaves every series with the new view's
  // data (candles, volume, averages, the indicator; the time-share line
  // on its whole day's axis), whatever the view before.
  for (const period of ['line', 2, 5, 6, 4, 'line', 0, 1]) {
    await clickPeriod(period);
    const r = await settle(() => chartMatches(period));
    check(r.ok, `after a switch to period ${period} every series holds that view's bars`, r.detail);
    if (period === 'line' || period === 6) await page.screenshot({path: path.join(shots, `desk_chart_${period}.png`)});
  }
  // Day and week charts have date axes; the crosshair's time is a date
  // and HH:MM.
  check(await inPage(() => window.tarselDesk.chartText(1263378600) === '2010-01-13 10:30'),
        'the crosshair reads 2010-01-13 10:30');
  // An invalid indicator parameter says so, and the message goes with
  // valid ones.
  await page.$eval('#indicator_params', (e) => { e.value = '0,0,0'; e.dispatchEvent(new Event('change')); });
  check(await waitFor(() => document.getElementById('indicator_message').textContent !== '', 5000),
        'an invalid indicator parameter shows its reason');
  await page.$eval('#indicator_params', (e) => { e.value = '12,26,9'; e.dispatchEvent(new Event('change')); });
  check(await waitFor(() => document.getElementById('indicator_message').textContent === '' &&
                            window.tarselDesk.chart.indicator.length === 3, 5000),
        'valid parameters clear the indicator\'s message');

  // The readout under the cursor: the hovered bar's figures, its moving
  // averages and indicator values; ← moves a bar back; the pointer gone,
  // the newest bar's again; → away from the chart asks for the next trade.
  const barAt = async (k) => inPage((k) => {
    const {chart} = window.tarselDesk;
    const candles = chart.candles.data();
    const i = k < 0 ? candles.length + k : k;
    const b = candles[i], t = b.time;
    const prev = candles[i - 1];
    const value = (s) => { const p = s.data().find((d) => d.time === t); return p ? p.value : undefined; };
    const box = document.getElementById('chart').getBoundingClientRect();
    const x = chart.main.timeScale().timeToCoordinate(t);
    const iso = new Date(t * 1000).toISOString();
    return {x: box.left + x, y: box.top + 60, time: iso.slice(0, 10) + ' ' + iso.slice(11, 16), open: b.open, high: b.high,
            low: b.low, close: b.close, change: b.close - prev.close, pct: (b.close - prev.close) / prev.close * 100,
            volume: value(chart.volume), ma5: value(chart.ma[0].series),
            macd: chart.indicator.map((s) => [s.options().title, value(s)])};
  }, k);
  const readoutShows = (b) => inPage((b) => {
    const text = document.getElementById('chart_legend').textContent;
    const want = [b.time, `开 ${b.open.toFixed(2)}`, `高 ${b.high.toFixed(2)}`, `低 ${b.low.toFixed(2)}`,
                  `收 ${b.close.toFixed(2)}`, `涨跌 ${b.change >= 0 ? '+' : ''}${b.change.toFixed(2)} (${b.pct >= 0 ? '+' : ''}${b.pct.toFixed(2)}%)`,
                  `量 ${b.volume % 100 === 0 ? b.volume / 100 : (b.volume / 100).toFixed(1)}手`, `MA5 ${b.ma5.toFixed(2)}`, ...b.macd.map(([t, v]) => `${t} ${v.toFixed(3)}`)];
    return want.filter((w) => !text.includes(w)).join(' | ') || 'ok';
  }, b);
  const hoveredBar = await barAt(-10);
  await page.mouse.move(hoveredBar.x, hoveredBar.y);
  let missing = '';
  await waitFor((t) => document.getElementById('chart_legend').textContent.includes(t), 3000, hoveredBar.time);
  missing = await readoutShows(hoveredBar);
  check(missing === 'ok', 'the readout shows the hovered bar\'s figures', missing + ' in ' +
        await page.$eval('#chart_legend', (e) => e.textContent));
  await page.screenshot({path: path.join(shots, 'desk_readout.png')});
  await page.keyboard.press('ArrowLeft');
  const before = await barAt(-11);
  check(await waitFor((t) => document.getElementById('chart_legend').textContent.includes(t), 3000, before.time) &&
        await readoutShows(before) === 'ok', '← moves the readout a bar back');
  const spacing = await inPage(() => window.tarselDesk.chart.main.timeScale().options().barSpacing);
  await page.keyboard.press('ArrowUp');
  check(await waitFor((s) => window.tarselDesk.chart.main.timeScale().options().barSpacing > s, 3000, spacing), '↑ zooms in',
        String(spacing));
  await page.mouse.move(5, 5);
  const newest = await barAt(-1);
  check(await waitFor((t) => document.getElementById('chart_legend').textContent.includes(t), 3000, newest.time),
        'the pointer gone, the readout shows the newest bar');
  // A click into the chart keeps the crosshair for the keys after the
  // pointer left, until Esc.
  const zoomed = await barAt(-10);  // where that bar is after the zoom
  await page.mouse.click(zoomed.x, zoomed.y);
  await page.mouse.move(5, 5);
  await page.keyboard.press('ArrowLeft');
  check(await waitFor((t) => document.getElementById('chart_legend').textContent.includes(t), 3000, before.time),
        'after a click into the chart ← moves the crosshair with the pointer away',
        await page.$eval('#chart_legend', (e) => e.textContent));
  await page.keyboard.press('Escape');
  check(await waitFor((t) => document.getElementById('chart_legend').textContent.includes(t), 3000, newest.time),
        'Esc lets the crosshair go: the readout shows the newest bar');
  const nextAsked = commands.length;
  await page.keyboard.press('ArrowRight');
  check((await settle(async () => ({ok: commands.slice(nextAsked).includes('next')}), 3000)).ok,
        '→ away from the chart steps to the next trade', JSON.stringify(commands.slice(nextAsked)));

  // The picks (period, indicator, volume unit) are the user's, kept beside
  // the account: a reloaded page, which keeps nothing of its own, has them.
  const bookInShares = async () => {
    const q = await api('quote', {code: '600000'});
    return inPage((v) => document.querySelector('#book tr td:last-child').textContent === String(v), q.asks[4].volume);
  };
  check(await inPage(() => document.getElementById('volume_unit').value === 'lot') && !await bookInShares(),
        'volumes show in 手 at first');
  await page.select('#volume_unit', 'share');
  check(await waitFor(() => document.getElementById('chart_legend').textContent.includes('股'), 3000) && await bookInShares(),
        'picked 股, the book and the readout show shares');
  await clickPeriod(2);
  await settle(() => chartMatches(2));
  await settle(async () => ({ok: (await api('state')).session.picks.period === '2'}), 3000);
  await page.reload({waitUntil: 'domcontentloaded'});
  check(await waitFor(() => document.querySelectorAll('#pool li').length > 0, 10000), 'the page is loaded again');
  await page.click('#pool li[data-code="600000"]');
  const kept = await settle(async () => {
    const shown = await inPage(() => ({period: (document.querySelector('#periods button.on') || {}).dataset.period,
                                       indicator: document.getElementById('indicator').value,
                                       unit: document.getElementById('volume_unit').value,
                                       panes: window.tarselDesk.chart.indicator.length}));
    const matches = await chartMatches(2);
    return {ok: shown.period === '2' && shown.indicator === 'MACD' && shown.unit === 'share' && shown.panes === 3 &&
                matches.ok && await bookInShares(), detail: JSON.stringify(shown)};
  });
  check(kept.ok, 'after a reload the chart\'s period, its indicator and the volume unit are the user\'s picks', kept.detail);
  await page.select('#volume_unit', 'lot');
  await clickPeriod(1);
  check((await settle(() => chartMatches(1))).ok, 'back to five-minute bars in 手');
  // The README's picture: another stock watched alone, the readout of a
  // hovered bar. Then back to 600000.
  await page.click('#pool li[data-code="000002"]');
  await page.click('#watch [data-unwatch="600000"]');
  await waitFor(() => document.getElementById('quote_title').textContent.includes('000002') &&
                      window.tarselDesk.chart.candles.data().length > 20, 10000);
  const shown = await inPage(() => {
    const {chart} = window.tarselDesk;
    const t = chart.candles.data()[chart.candles.data().length - 12].time;
    const box = document.getElementById('chart').getBoundingClientRect();
    return {x: box.left + chart.main.timeScale().timeToCoordinate(t), y: box.top + 90};
  });
  await page.mouse.move(shown.x, shown.y);
  await new Promise((r) => setTimeout(r, 200));
  await page.screenshot({path: path.join(shots, 'desk_readme.png')});
  await page.mouse.move(5, 5);
  await page.click('#pool li[data-code="600000"]');
  check(await waitFor(() => document.getElementById('quote_title').textContent.includes('600000'), 10000), 'back on 600000');
  await watchListChecks();

  // Twenty days of one-minute bars, drawn.
  const drawMs = await inPage(async () => {
    const {chart} = window.tarselDesk;
    const begin = performance.now();
    const r = await fetch('/api/bars', {method: 'POST', headers: {'Content-Type': 'application/json', 'X-Tarsel-Token': sessionStorage.getItem('tarsel_token')},
                                        body: JSON.stringify({code: '600000', period: 0, count: 20, adjusted: true})});
    const answer = await r.json();
    chart.candles.setData(answer.bars.map((b) => ({time: Date.parse(b.time.replace(' ', 'T') + 'Z') / 1000,
                                                   open: b.open, high: b.high, low: b.low, close: b.close})));
    await new Promise((r) => requestAnimationFrame(() => r()));
    return performance.now() - begin;
  });
  figure('20 days of one-minute bars drawn', drawMs, 300);

  // The seek bar dragged to its end in free replay stays on the day.
  await page.$eval('#seek', (e) => { e.value = e.max; e.dispatchEvent(new Event('change')); });
  check(await clockAt('2010-01-05 14:59:59'), 'the seek bar\'s end in free replay stays on the day',
        await page.$eval('#clock', (e) => e.textContent));
  // An order outside trading mode is refused; the refusal goes when
  // trading mode begins.
  await page.click('#order_button');
  check(await waitFor(() => document.getElementById('order_message').className === 'refused', 5000),
        'an order in free replay is refused');
  // Trading mode: a buy from the ticket fills and is marked on the chart.
  await page.click('#trade_button');
  check(await waitFor(() => document.getElementById('mode').textContent === '交易模式', 10000), 'trading mode');
  check(await waitFor(() => document.getElementById('order_message').textContent === '', 5000),
        'the refusal of free replay goes in trading mode');
  await page.click('#pool li[data-code="600000"]');
  await page.$eval('#order_price', (e) => { e.value = '36.00'; });
  await page.$eval('#order_volume', (e) => { e.value = '100'; });
  await page.click('#order_button');
  check(await waitFor(() => document.getElementById('order_message').className === 'placed', 5000), 'the buy is placed',
        await page.$eval('#order_message', (e) => e.textContent));
  await page.$eval('#until', (e) => { e.value = '10:00'; });
  await page.click('#play_until');
  check(await waitFor(() => window.tarselDesk.desk.fills.some((f) => f.code === '600000' && f.side === 'buy'), 20000),
        'the fill reaches the page');
  check(await waitFor(() => window.tarselDesk.chart.markers.markers().length > 0, 10000), 'the fill is marked on the chart');
  await page.click('#tabs button[data-tab="history_tab"]');
  check(await waitFor((h) => document.getElementById('history').textContent.includes(h), 10000, hostile),
        'the hostile name is text in the account tables');
  // A same-day sell is refused with its T+1 reason.
  await page.click('input[name=side][value=sell]');
  await page.$eval('#order_price', (e) => { e.value = '31.00'; });
  await page.click('#order_button');
  check(await waitFor(() => document.getElementById('order_message').textContent.includes('T+1'), 5000),
        'a same-day sell shows its T+1 reason', await page.$eval('#order_message', (e) => e.textContent));
  // The layout with the tick list full and a refusal under the ticket.
  await layoutAtSizes('desk_layout');

  // The ticket's sellable follows the account: the next day the shares
  // bought are sellable, and an open sell holds them back; each time as
  // the desk's positions say.
  const sellableShown = async (what) => {
    const r = await settle(async () => {
      const pos = await api('positions');
      const p = (pos.positions || []).find((x) => x.code === '600000');
      const hint = await page.$eval('#ticket_hint', (e) => e.textContent);
      return {ok: !!p && hint === `可卖 ${p.sellable} 股`, detail: JSON.stringify({hint, position: p})};
    });
    check(r.ok, what, r.detail);
    return r;
  };
  await sellableShown('the ticket\'s sellable on the day of the buy is the desk\'s');
  await consoleSays('seek 15:00');
  check(await waitFor(() => document.getElementById('clock').textContent.includes('2010-01-06 09:30:00'), 10000),
        'the next day begins');
  check(await waitFor(() => document.getElementById('day').value === '2010-01-06', 5000), 'the date field follows the replay day');
  await sellableShown('the ticket\'s sellable on the next day is the desk\'s');
  const limitUp = (await api('quote', {code: '600000'})).limit_up;
  await page.$eval('#order_price', (e, p) => { e.value = Number(p).toFixed(2); e.dispatchEvent(new Event('change')); }, limitUp);
  await page.$eval('#order_volume', (e) => { e.value = '100'; });
  await page.click('#order_button');
  check(await waitFor(() => document.getElementById('order_message').className === 'placed', 5000), 'an open sell is placed',
        await page.$eval('#order_message', (e) => e.textContent));
  const afterSell = await sellableShown('the ticket\'s sellable after an open sell is the desk\'s');
  check(afterSell.detail.includes('"sellable":0'), 'the open sell holds the shares back', afterSell.detail);
  // A chart that follows the replay: the newest bar in view after the day
  // changed; scrolled back, the End key brings it again.
  const newestInView = () => inPage(() => {
    const {chart} = window.tarselDesk;
    const r = chart.main.timeScale().getVisibleLogicalRange();
    return !!r && r.to >= chart.candles.data().length - 1.5;
  });
  const rangeNow = () => inPage(() => JSON.stringify([window.tarselDesk.chart.main.timeScale().getVisibleLogicalRange(),
                                                      window.tarselDesk.chart.candles.data().length]));
  check(await newestInView(), 'after the day changed the newest bar is in view', await rangeNow());
  await inPage(() => { const {chart} = window.tarselDesk; const n = chart.candles.data().length;
                       chart.main.timeScale().setVisibleLogicalRange({from: n - 60, to: n - 30}); });
  // (The library applies a range at its next frame.)
  check(await waitFor(() => { const {chart} = window.tarselDesk; const r = chart.main.timeScale().getVisibleLogicalRange();
                              return !!r && r.to < chart.candles.data().length - 20; }, 3000),
        'scrolled back, the newest bar is out of view',
        await rangeNow());
  await page.click('#chart');
  await page.keyboard.press('End');
  check(await waitFor(() => { const {chart} = window.tarselDesk; const r = chart.main.timeScale().getVisibleLogicalRange();
                              return !!r && r.to >= chart.candles.data().length - 1.5; }, 3000),
        'the End key brings the newest bar back');

  // A replay step reaching the page at speed 1: from the server's stamp on
  // the clock's change to the page having shown it, over 100 steps (a seek
  // of one minute each, 60 ms apart as steps at speed 1 are).
  await page.$eval('#speed', (e) => { e.value = '1'; e.dispatchEvent(new Event('change')); });
  const steps = await inPage(async () => {
    const {stepLatencies} = window.tarselDesk;
    const post = (b) => fetch('/api/seek', {method: 'POST', headers: {'Content-Type': 'application/json',
                                            'X-Tarsel-Token': sessionStorage.getItem('tarsel_token')}, body: JSON.stringify(b)});
    const out = [];
    let seconds = window.tarselDesk.desk.seconds;
    for (let i = 0; i < 100; ++i) {
      seconds = Math.min(14340, (Math.floor(seconds / 60) + 1) * 60);
      const before = stepLatencies.length;
      await post({seconds});
      const begin = performance.now();
      while (window.tarselDesk.desk.seconds !== seconds && performance.now() - begin < 3000)
        await new Promise((r) => setTimeout(r, 1));
      if (stepLatencies.length > before) out.push(stepLatencies[stepLatencies.length - 1]);
      await new Promise((r) => setTimeout(r, 60));
    }
    return out;
  });
  check(steps.length >= 100, 'every step reached the page with its stamp', String(steps.length));
  figure(`a replay step reaching the page at speed 1 (median of ${steps.length})`, median(steps), 20);

  // The day's end adds a point to the fund curve; a whole day at full speed
  // with an order pending keeps the page answering.
  await page.click('input[name=side][value=buy]');
  await page.$eval('#order_price', (e) => { e.value = '31.00'; });
  await page.click('#order_button');
  await page.$eval('#speed', (e) => { e.value = '0'; e.dispatchEvent(new Event('change')); });
  const daysBefore = await inPage(() => window.tarselDesk.desk.daysStarted);
  await page.click('#play');
  // While the replay plays at full speed, the page asks nothing: the events
  // bring what it shows.
  const asked = commands.length;
  const eventsBefore = await inPage(() => window.tarselDesk.stepLatencies.length);
  await new Promise((r) => setTimeout(r, 1500));
  const eventsDuring = await inPage(() => window.tarselDesk.stepLatencies.length) - eventsBefore;
  // At full speed the day may end within a few events, and a period's end
  // pauses the clock at the next period's open: any event will do.
  check(eventsDuring > 0 && commands.length === asked, 'the page makes no request in answer to events at full speed',
        JSON.stringify({eventsDuring, asked: commands.slice(asked)}));
  // A click answered at full speed: from the click to the page showing the
  // command's answer (a refused time beside the controls), 100 clicks.
  await page.$eval('#until', (e) => { e.value = '25:00'; });
  const clicks = await inPage(async () => {
    const out = [];
    const message = document.getElementById('control_message');
    for (let i = 0; i < 100; ++i) {
      message.textContent = '';
      const begin = performance.now();
      document.getElementById('play_until').click();
      while (!message.textContent && performance.now() - begin < 3000) await new Promise((r) => setTimeout(r, 0));
      out.push(performance.now() - begin);
    }
    return out;
  });
  figure(`a click answered at full speed (median of ${clicks.length})`, median(clicks), 10);
  // A day at full speed can take milliseconds, less than the page's event
  // pace: the count of days started tells that one ended.
  check(await waitFor((n) => window.tarselDesk.desk.daysStarted > n, 20000, daysBefore),
        'the day ended and the next began at full speed');
  await page.click('#play').catch(() => {});
  await page.click('#tabs button[data-tab="funds_tab"]');
  check(await waitFor(() => window.tarselDesk.chart.fundLine.data().length >= 1, 10000), 'the fund curve has the day\'s point');
  await page.click('#tabs button[data-tab="positions_tab"]');
  await page.screenshot({path: path.join(shots, 'desk_trading_next_day.png')});
  // Three notices at once stay in the left column, clear of the chart, the
  // account tabs and what a trader clicks while they show.
  const covered = await inPage(() => {
    for (let i = 0; i < 3; ++i) window.tarselDesk.toast('[提示] 交易日结束,随机开始新的交易起点 ' + i);
    const boxes = [...document.querySelectorAll('#toasts .toast')].map((t) => t.getBoundingClientRect());
    const hit = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    return ['center', 'right', 'play', 'speed', 'seek', 'play_until', 'periods', 'order_button', 'order_price', 'order_volume']
        .filter((id) => document.getElementById(id))
        .filter((id) => boxes.some((b) => hit(b, document.getElementById(id).getBoundingClientRect())));
  });
  check(covered.length === 0, 'notices cover none of the controls', covered.join(' '));
  // The review of the period, once it has closed days.
  await page.click('#play').catch(() => {});
  await page.click('#tabs button[data-tab="review_tab"]');
  check(await waitFor(() => document.getElementById('review').textContent.includes('收益率'), 10000),
        'the review shows the period\'s figures', await page.$eval('#review', (e) => e.textContent));
  await page.screenshot({path: path.join(shots, 'desk_review.png')});
  // The review's figures are those of the account's own files: the
  // period's return is its last fund point over the point before it.
  const worked = await inPage(async () => {
    const post = async (c, b) => (await fetch('/api/' + c, {method: 'POST', headers: {'Content-Type': 'application/json', 'X-Tarsel-Token': sessionStorage.getItem('tarsel_token')},
                                                             body: JSON.stringify(b || {})})).json();
    const review = await post('review', {whole: true});
    const funds = await post('funds');
    const last = funds.points[funds.points.length - 1];
    return {review: review.total_return, expected: last / 100000 - 1, trades: review.trades,
            history: (await post('history')).trades.length};
  });
  check(Math.abs(worked.review - worked.expected) < 1e-9 && worked.trades === worked.history,
        'the whole account\'s review is worked from its fund curve and trades', JSON.stringify(worked));
  // Settings: a rate change with orders pending is refused with its reason;
  // the reset asks first and starts a new account.
  await page.click('#tabs button[data-tab="settings_tab"]');
  check(await waitFor(() => document.getElementById('set_commission').value !== '', 10000), 'the settings are shown');
  await page.$eval('#set_period_days', (e) => { e.value = '5'; });
  await page.click('#settings_form button[type=submit]');
  check(await waitFor(() => document.getElementById('settings_message').textContent.length > 0 &&
                             document.getElementById('set_period_days').value === '5', 10000),
        'a setting is saved', await page.$eval('#settings_message', (e) => e.textContent));
  // The broker's costs, from a database that has them: one button sets
  // all three; the reset below turns them off again.
  check(await inPage(() => !document.getElementById('broker_costs').hidden), 'the broker costs are shown');
  await page.click('#broker_button');
  check(await waitFor(() => document.getElementById('settings_message').textContent === '已设为券商费率' &&
                             document.getElementById('set_min_commission').value === '5.00' &&
                             document.getElementById('set_transfer_fee').value === '100' &&
                             document.getElementById('set_fees_by_date').value === '1', 10000),
        'the broker button sets the broker costs', await page.$eval('#settings_message', (e) => e.textContent));
  await page.screenshot({path: path.join(shots, 'desk_broker_costs.png')});
  // The header's days left and the account line's agree.
  check(await waitFor(() => {
    const header = document.getElementById('days_left').textContent.match(/剩余 (\d+)/);
    const line = document.getElementById('assets').textContent.match(/周期剩余 (\d+)/);
    return header && line && header[1] === line[1];
  }, 5000), 'the header\'s days left and the account line\'s agree',
        await inPage(() => document.getElementById('days_left').textContent + ' | ' + document.getElementById('assets').textContent));
  await page.click('#reset_button');
  check(await waitFor(() => document.getElementById('reset_message').textContent.includes('账户已重置'), 10000),
        'the account is reset after the question', await page.$eval('#reset_message', (e) => e.textContent));
  check(await waitFor(() => document.getElementById('set_min_commission').value === '0.00' &&
                             document.getElementById('set_fees_by_date').value === '0', 10000),
        'the reset turns the broker costs off', await page.$eval('#set_min_commission', (e) => e.value));
  check(await inPage(() => document.querySelectorAll('img').length === 0) && !dialogs.includes('1'),
        'no markup of the hostile name was made or run', dialogs.join(' | '));

  // What the console changes reaches the page, which asks nothing for it:
  // a setting, a logout and a sign-in.
  await page.click('#tabs button[data-tab="orders_tab"]');
  const beforeConsole = commands.length;
  await consoleSays('set period_days 7');
  check(await waitFor(() => (window.tarselDesk.desk.settings || {}).period_days === 7 &&
                            document.getElementById('set_period_days').value === '7', 10000),
        'a setting the console changes reaches the page');
  await consoleSays('set min_commission 300');
  check(await waitFor(() => ((window.tarselDesk.desk.settings || {}).costs || {}).min_commission === 300 &&
                            document.getElementById('set_min_commission').value === '3.00', 10000),
        'a broker cost the console changes reaches the page');
  await consoleSays('logout');
  check(await waitFor(() => !document.getElementById('login_panel').hidden && document.getElementById('desk').hidden, 10000),
        'a logout at the console reaches the page');
  check(await inPage(() => document.getElementById('user').textContent === '未登录'), 'the header says nobody is signed in');
  await page.screenshot({path: path.join(shots, 'desk_console_logout.png')});
  await consoleSays('login trader e2e-pass');
  check(await waitFor(() => !document.getElementById('desk').hidden && document.querySelectorAll('#pool li').length > 0, 10000),
        'a sign-in at the console reaches the page with the pool');
  const daysSeen = await inPage(() => window.tarselDesk.desk.daysStarted);
  await consoleSays('trade');
  await consoleSays('seek 15:00');
  check(await waitFor((n) => window.tarselDesk.desk.daysStarted > n &&
                             document.getElementById('clock').textContent.includes('09:30:00') &&
                             document.getElementById('mode').textContent === '交易模式', 10000, daysSeen),
        'the console\'s day end reaches the page');
  check(commands.length === beforeConsole, 'the page asked nothing for what the console changed',
        JSON.stringify(commands.slice(beforeConsole)));
  // A fill and the period's end made at the console reach the page as
  // events: the fill among the page's trades, the period's end as a notice.
  const toastsSeen = () => [...document.querySelectorAll('#toasts .toast')].map((t) => t.textContent).join('\n');
  // A buy at the day's upper limit fills at the next trade. The limit is
  // asked here (the page itself never asks for a quote, so those requests
  // are the test's): a period's end may have moved the replay to another
  // day meanwhile, so a buy refused there is made again on the day then.
  const fillsBefore = await inPage(() => window.tarselDesk.desk.fills.length);
  const afterPick = commands.length;
  let filled = false;
  for (const until of ['10:00', '10:30', '11:00']) {
    if (filled) break;
    const limitUp = ((await api('quote', {code: '600000'})).limit_up || 0).toFixed(2);
    await consoleSays(`buy 600000 ${limitUp} 100`);
    await consoleSays(`seek ${until}`);
    filled = await waitFor((n) => window.tarselDesk.desk.fills.length > n &&
                                  window.tarselDesk.desk.fills.some((f) => f.code === '600000' && f.side === 'buy'),
                           5000, fillsBefore);
  }
  check(filled, 'a fill made at the console reaches the page', await inPage(toastsSeen));
  let periodEnded = false;
  for (let day = 0; day < 8 && !periodEnded; ++day) {
    await consoleSays('seek 15:00');
    periodEnded = await waitFor(() => !document.getElementById('period_review').hidden &&
                                      document.getElementById('period_review_title').textContent.includes('交易周期结束'), 1000);
  }
  check(periodEnded, 'the console\'s period end reaches the page as its review', await inPage(toastsSeen));
  const askedSince = commands.slice(afterPick).filter((c) => c !== 'quote');
  check(askedSince.length === 0, 'the page asked nothing for the console\'s fill and period end', JSON.stringify(askedSince));
  await page.screenshot({path: path.join(shots, 'desk_console_period_end.png')});
  await page.click('#period_review_close').catch(() => {});  // the review stands over the chart until closed

  // A page on another port of 127.0.0.1 sees no credential: nothing of the
  // token reaches its server, its storage holds nothing of it, and the desk
  // it frames shows nothing.
  await page.goto(otherOrigin + '/', {waitUntil: 'load'});
  await new Promise((r) => setTimeout(r, 1000));
  const leaked = seen.filter((s) => JSON.stringify(s).includes(token));
  check(seen.length > 0 && leaked.length === 0, 'another port\'s server sees no credential', JSON.stringify(seen));
  check(await inPage((t) => !document.cookie.includes(t) && !JSON.stringify(sessionStorage).includes(t) &&
                            !JSON.stringify(localStorage).includes(t), token), 'another port\'s page holds no token');
  const framed = page.frames().find((f) => f !== page.mainFrame());
  const framedDesk = framed ? await framed.evaluate(() => !!document.getElementById('login_panel')).catch(() => false) : false;
  check(framed && !framedDesk && !framed.url().startsWith(deskOrigin), 'the desk framed by another port shows nothing',
        framed ? framed.url() : 'no frame');
  await page.screenshot({path: path.join(shots, 'desk_framed_by_another_port.png')});
  await page.goBack({waitUntil: 'domcontentloaded'});
  check(await waitFor(() => !document.getElementById('desk').hidden, 10000), 'back on the desk, it works again');

  // A new tab opened on the address without its token says where the
  // token is; it calls nothing.
  const bare = await browser.newPage();
  await bare.goto(deskOrigin + '/', {waitUntil: 'domcontentloaded'});
  check(await bare.waitForFunction(() => !document.getElementById('page_message').hidden &&
                                         document.getElementById('page_message_text').textContent.includes('控制台'),
                                   {timeout: 5000, polling: 50}).then(() => true, () => false),
        'a page without a token says to open the printed address');
  await bare.screenshot({path: path.join(shots, 'desk_without_token.png')});
  await bare.close();
  // The picks hold over a restart of the program on a new port, whose
  // page keeps nothing of the old one's.
  await page.select('#volume_unit', 'share');
  await page.select('#indicator', 'KDJ');
  await clickPeriod(3);
  check((await settle(async () => {
    const p = (await api('state')).session.picks;
    return {ok: p.period === '3' && p.indicator === 'KDJ' && p.volume_unit === 'share', detail: JSON.stringify(p)};
  }, 5000)).ok, 'the picks are kept');
  fs.writeFileSync(path.join(shots, 'restart_program'), '');
  const addressFile = path.join(shots, 'restart_address');
  const restartBegan = Date.now();
  while (!fs.existsSync(addressFile) && Date.now() - restartBegan < 60000) await new Promise((r) => setTimeout(r, 50));
  const again = fs.existsSync(addressFile) ? fs.readFileSync(addressFile, 'utf8').trim() : '';
  fs.rmSync(addressFile, {force: true});
  check(again !== '' && new URL(again).port !== new URL(address).port, 'the program runs again on a new port', again);
  await page.goto(again, {waitUntil: 'domcontentloaded'});
  await page.type('#login_user', 'trader');
  await page.type('#login_password', 'e2e-pass');
  await page.click('#login_form button');
  check(await waitFor(() => !document.getElementById('desk').hidden &&
                            (document.querySelector('#periods button.on') || {dataset: {}}).dataset.period === '3' &&
                            document.getElementById('indicator').value === 'KDJ' &&
                            document.getElementById('volume_unit').value === 'share', 10000),
        'after a restart on a new port the page has the user\'s picks',
        await inPage(() => JSON.stringify(window.tarselDesk.desk)));
  check(await waitFor(() => !!document.querySelector('#watch li[data-code="600000"] [data-field="last"]'), 10000),
        'after a restart the watch list is the user\'s', await inPage(() => document.getElementById('watch').textContent));
  await page.screenshot({path: path.join(shots, 'desk_after_restart.png')});
  check(errors.length === 0, 'no script errors on the page', errors.join(' | '));

  // The program ends: the page says so instead of retrying.
  fs.writeFileSync(path.join(shots, 'end_program'), '');
  check(await waitFor(() => !document.getElementById('page_message').hidden &&
                            document.getElementById('page_message_text').textContent.includes('程序已经结束'), 30000),
        'a page whose program ended says so');
  await page.screenshot({path: path.join(shots, 'desk_program_ended.png')});
} catch (e) {
  check(false, 'the run went through', String(e && e.stack || e));
  await page.screenshot({path: path.join(shots, 'desk_failure.png')}).catch(() => {});
} finally {
  await browser.close();
  other.close();
  const seconds = (Date.now() - suiteBegan) / 1000;
  console.log(`figure the browser suite's duration: ${seconds.toFixed(0)} s (target <= 300 s) ` +
              (seconds <= 300 ? 'ok' : 'ABOVE TARGET'));
}
process.exit(failed ? 1 : 0);
