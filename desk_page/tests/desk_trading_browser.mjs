// Trading on the desk page in a real headless Chromium (Debian's, from
// PATH), against a running product whose desk address is the first
// argument (gui/tests/desk_trading_browser_test.cpp sets it up: a period of
// six days from 2010-01-05, 000002 named 行云电子). Screenshots go to the
// directory of the second. Prints one line per check ("ok ..." or
// "FAILED ...") and exits 1 when any check failed.
//
// The keyboard wizard (by initials, 行 by both readings, by code with the
// arrows), F5, PageUp/PageDown; a stock's first day of data; two fills on
// one bar of an adjusted day and week chart, and none in free replay; the
// period's end with its review, waiting for 继续.
import puppeteer from 'puppeteer-core';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [address, shots] = process.argv.slice(2);
let failed = 0;
const check = (ok, what, detail = '') => {
  console.log((ok ? 'ok ' : 'FAILED ') + what + (ok || !detail ? '' : ': ' + detail));
  if (!ok) failed += 1;
};

const chromium = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], {encoding: 'utf8'}).trim();
const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--lang=zh-CN'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox', '--disable-dev-shm-usage');
const browser = await puppeteer.launch({executablePath: chromium, headless: true, args,
                                        defaultViewport: {width: 1440, height: 900}});
const page = await browser.newPage();
page.on('dialog', (d) => d.accept());
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
const shot = (name) => page.screenshot({path: path.join(shots, name + '.png')});
const inPage = (fn, ...a) => page.evaluate(fn, ...a);
const api = (command, body = {}) => inPage(async (c, b) => {
  const r = await fetch('/api/' + c, {method: 'POST', body: JSON.stringify(b),
                                      headers: {'Content-Type': 'application/json', 'X-Tarsel-Token': sessionStorage.getItem('tarsel_token')}});
  return r.json();
}, command, body);
const waitFor = (fn, ms, ...a) => page.waitForFunction(fn, {timeout: ms, polling: 50}, ...a).then(() => true, () => false);
// A line typed at the program's console (the C++ side sends it and waits
// for its answer).
const consoleSays = async (line) => {
  const file = path.join(shots, 'console_command');
  while (fs.existsSync(file)) await new Promise((r) => setTimeout(r, 20));
  fs.writeFileSync(file + '.part', line);
  fs.renameSync(file + '.part', file);
  while (fs.existsSync(file)) await new Promise((r) => setTimeout(r, 20));
};
const deskState = () => inPage(() => window.tarselDesk.desk);
const day = () => inPage(() => window.tarselDesk.desk.moment.slice(0, 10));
// Keys typed where no field has the focus.
const typeOnPage = async (text) => {
  await inPage(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.type(text);
};
const wizardCodes = () => inPage(() => [...document.querySelectorAll('#wizard_list li')].map((li) => li.dataset.code || ''));
const chartTime = (d) => Date.parse(d + 'T00:00:00Z') / 1000;

try {
  await page.goto(address, {waitUntil: 'domcontentloaded'});
  await page.type('#login_user', 'trader');
  await page.type('#login_password', 'e2e-pass');
  await page.click('#login_form button');
  check(await waitFor(() => !document.getElementById('desk').hidden && document.querySelectorAll('#pool li').length > 0,
                      10000), 'signed in with the pool');
  await page.click('#trade_button');
  check(await waitFor(() => document.getElementById('clock').textContent.includes('2010-01-05 09:30:00'), 10000),
        'trading starts on 2010-01-05');

  // --- the keyboard wizard ---------------------------------------------------
  await typeOnPage('yyfz');
  check(await waitFor(() => !document.getElementById('wizard').hidden &&
                            document.getElementById('wizard_input').value === 'yyfz', 3000) &&
        JSON.stringify(await wizardCodes()) === '["600000"]', 'yyfz lists 600000 昀野纺织', JSON.stringify(await wizardCodes()));
  await shot('wizard_initials');
  await page.keyboard.press('Enter');
  check(await waitFor(() => window.tarselDesk.desk.watched === '600000' && document.getElementById('wizard').hidden &&
                            document.getElementById('quote_title').textContent.includes('昀野纺织'), 10000),
        'Enter opens the stock and closes the wizard');
  // 行 by both of its readings; Esc closes without opening.
  await typeOnPage('hydz');
  check(await waitFor(() => (document.querySelector('#wizard_list li') || {dataset: {}}).dataset.code === '000002', 3000),
        '行云电子 is found by hydz (行 read hang)', JSON.stringify(await wizardCodes()));
  await page.keyboard.press('Escape');
  check(await waitFor(() => document.getElementById('wizard').hidden, 3000) &&
        (await deskState()).watched === '600000', 'Esc closes the wizard and opens nothing');
  await typeOnPage('xydz');
  check(await waitFor(() => (document.querySelector('#wizard_list li') || {dataset: {}}).dataset.code === '000002', 3000),
        '行云电子 is found by xydz (行 read xing)', JSON.stringify(await wizardCodes()));
  await shot('wizard_xing');
  await page.keyboard.press('Enter');
  check(await waitFor(() => window.tarselDesk.desk.watched === '000002', 10000), 'Enter opens 000002');
  // By code, picking with the arrows.
  await typeOnPage('6000');
  const byCode = await wizardCodes();
  check(JSON.stringify(byCode) === '["600000","600002"]', 'a code\'s beginning lists its stocks', JSON.stringify(byCode));
  const pickedCode = () => inPage(() => (document.querySelector('#wizard_list li.on') || {dataset: {}}).dataset.code);
  await page.keyboard.press('ArrowDown');
  const down = await pickedCode();
  await page.keyboard.press('ArrowDown');
  const round = await pickedCode();
  await page.keyboard.press('ArrowUp');
  check(down === '600002' && round === '600000' && await pickedCode() === '600002', '↓ and ↑ pick the matches',
        JSON.stringify([down, round]));
  await page.keyboard.press('Enter');
  check(await waitFor(() => window.tarselDesk.desk.watched === '600002', 10000), 'Enter opens the picked 600002');
  // The pool's search finds as the wizard does; Enter opens its first.
  await page.type('#search', 'hydz');
  check(await waitFor(() => [...document.querySelectorAll('#pool li')].map((li) => li.dataset.code).join() === '000002', 3000),
        'the pool\'s search finds 行云电子 by initials');
  await page.keyboard.press('Enter');
  check(await waitFor(() => window.tarselDesk.desk.watched === '000002', 10000), 'Enter in the search opens its first match');
  await page.$eval('#search', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
  // An index is not traded: its quote shows no book and no band.
  await page.click('#pool li[data-code="999999"]');
  check(await waitFor(() => document.querySelector('#book td') && document.querySelector('#book td').textContent === '指数: 无涨跌停, 无买卖盘' &&
                            document.querySelectorAll('#book tr').length === 1 &&
                            !document.getElementById('quote_figures').textContent.includes('涨停'), 10000),
        'an index quote has no book and no band', await inPage(() => document.getElementById('book').textContent));
  await api('watch', {code: '999999', remove: true});  // the walk below goes over the stocks opened by the wizard
  await waitFor(() => !window.tarselDesk.desk.watch.includes('999999'), 5000);
  await typeOnPage('6000');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await waitFor(() => window.tarselDesk.desk.watched === '600002', 10000);

  // F5 switches between the time-share line and the candles, no reload.
  await inPage(() => { window.notReloaded = true; });
  const periodBefore = (await deskState()).period;
  await inPage(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.press('F5');
  const line = await waitFor(() => window.tarselDesk.desk.period === 'line', 3000);
  await page.keyboard.press('F5');
  check(line && await waitFor((p) => window.tarselDesk.desk.period === p, 3000, periodBefore) &&
        await inPage(() => window.notReloaded === true), 'F5 switches to the time-share line and back, without a reload');

  // PageUp/PageDown walk the watch list (600000, 000002, 600002), round at
  // its ends; in a focused list they scroll it instead.
  await page.keyboard.press('PageDown');
  const walked = await waitFor(() => window.tarselDesk.desk.watched === '600000', 3000);
  await page.keyboard.press('PageUp');
  check(walked && await waitFor(() => window.tarselDesk.desk.watched === '600002', 3000),
        'PageDown and PageUp walk the watch list', JSON.stringify((await deskState()).watch));
  await inPage(() => document.getElementById('pool').focus());
  await page.keyboard.press('PageDown');
  check((await deskState()).watched === '600002', 'PageDown in a focused list leaves the stock');

  // --- two buys on 2010-01-05 ------------------------------------------------
  const limitUp = (await api('quote', {code: '600000'})).limit_up;
  await consoleSays(`buy 600000 ${limitUp.toFixed(2)} 100`);
  await consoleSays(`buy 600000 ${limitUp.toFixed(2)} 200`);
  await consoleSays('seek 10:00');
  check(await waitFor(() => window.tarselDesk.desk.fills.filter((f) => f.code === '600000' && f.side === 'buy').length === 2,
                      10000), 'two buys of 600000 filled on 2010-01-05');

  // --- the days up to the bonus issue; a stock's first day on the way -----
  let firstDaySeen = false;
  for (let i = 0; i < 6 && await day() < '2010-01-11'; ++i) {
    const q = await api('quote', {code: '600002'});
    if (q.ok && q.previous_close === 0 && !firstDaySeen) {
      firstDaySeen = true;
      await page.click('#pool li[data-code="600002"]');
      check(await waitFor(() => document.getElementById('quote_title').textContent.includes('无昨收') &&
                                document.getElementById('quote_figures').textContent.includes('无涨跌幅限制') &&
                                document.getElementById('ticket_band').textContent === '无昨收, 无涨跌幅限制', 10000),
            `on 600002's first day (${await day()}) the quote and the ticket say 无昨收 and 无涨跌幅限制`,
            await inPage(() => document.getElementById('quote_title').textContent + ' | ' +
                               document.getElementById('ticket_band').textContent));
      check(await inPage((last) => !document.getElementById('quote_figures').textContent.includes('涨跌 ' + last),
                         Number(q.last).toFixed(2)), 'the quote shows no change equal to the price');
      await shot('first_day_quote');
    }
    const before = await day();
    await consoleSays('seek 15:00');
    await waitFor((d) => window.tarselDesk.desk.moment.slice(0, 10) > d, 10000, before);
  }
  check(firstDaySeen, 'the replay passed 600002\'s first day');
  check(await day() === '2010-01-11', 'the replay stands on the bonus issue\'s day', await day());

  // --- fills on the adjusted day and week charts -----------------------------
  check(await waitFor(() => window.tarselDesk.desk.fills.some((f) => f.code === '600000' && f.side === 'sell'), 10000),
        'the bonus issue\'s day sold the position at the day start');
  await page.click('#pool li[data-code="600000"]');
  const drawn = async (period, adjusted) => {
    await page.click(`#periods button[data-period="${period}"]`);
    if (await page.$eval('#adjusted', (e) => e.checked) !== adjusted) await page.click('#adjusted');
    // The candles drawn are the database's bars of that chart.
    const want = (await api('bars', {code: '600000', period, count: 120, adjusted})).bars.map((b) => b.close);
    await waitFor((p, w) => window.tarselDesk.desk.period === p &&
                            JSON.stringify(window.tarselDesk.chart.candles.data().map((c) => c.close)) === JSON.stringify(w),
                  10000, period, want);
    // The markers are set with the series they belong to.
    await waitFor(() => window.tarselDesk.chart.markers.markers().length > 0, 5000);
    return inPage(() => ({markers: window.tarselDesk.chart.markers.markers().map((m) => ({...m})),
                          candles: window.tarselDesk.chart.candles.data()}));
  };
  const fills = (await deskState()).fills.filter((f) => f.code === '600000');
  const raw = await api('bars', {code: '600000', period: 5, count: 120, adjusted: false});
  const adjusted = await api('bars', {code: '600000', period: 5, count: 120, adjusted: true});
  const factorOf = (d) => {
    const a = adjusted.bars.find((b) => b.time === d), r = raw.bars.find((b) => b.time === d);
    return a && r ? a.close / r.close : NaN;
  };
  const average = (list, factor) =>
    Math.round(list.reduce((s, f) => s + f.price * factor(f.filled_at.slice(0, 10)) * f.volume, 0) /
               list.reduce((s, f) => s + f.volume, 0) * 100) / 100;
  const buys = fills.filter((f) => f.side === 'buy'), sells = fills.filter((f) => f.side === 'sell');
  check(buys.length === 2 && sells.length === 1 && factorOf('2010-01-05') < 0.9,
        'the bonus issue moved the earlier days and sold the position', JSON.stringify({fills, f: factorOf('2010-01-05')}));
  const onChart = (chart, time, position) => chart.markers.filter((m) => m.time === time && m.position === position);
  const day5 = await drawn(5, true);
  const buyMarks = onChart(day5, chartTime('2010-01-05'), 'atPriceBottom');
  const sellDay = sells.length ? sells[0].filled_at.slice(0, 10) : '';
  const sellMarks = onChart(day5, chartTime(sellDay), 'atPriceTop');
  const candle5 = day5.candles.find((c) => c.time === chartTime('2010-01-05')) || {};
  const wantBuy = average(buys, factorOf);
  check(day5.markers.length === 2 && buyMarks.length === 1 && sellMarks.length === 1 &&
        buyMarks[0].price === wantBuy && buyMarks[0].text === `B×2 均${wantBuy.toFixed(2)}` &&
        wantBuy >= candle5.low - 0.01 && wantBuy <= candle5.high + 0.01 &&
        sellMarks[0].price === average(sells, factorOf),
        'the day chart has one marker per bar and side, at the adjusted average price within its candle',
        JSON.stringify({markers: day5.markers, wantBuy, candle5}));
  await shot('fills_day_adjusted');
  const week = await drawn(6, true);
  const weekBar = chartTime('2010-01-08');
  check(week.markers.length === 2 && onChart(week, weekBar, 'atPriceBottom').length === 1 &&
        onChart(week, weekBar, 'atPriceBottom')[0].price === wantBuy &&
        onChart(week, weekBar, 'atPriceTop').length === 1,
        'the week chart has one marker per side on the week of the fills, adjusted', JSON.stringify(week.markers));
  await shot('fills_week_adjusted');
  const plain = await drawn(5, false);
  const plainBuy = onChart(plain, chartTime('2010-01-05'), 'atPriceBottom');
  check(plainBuy.length === 1 && plainBuy[0].price === average(buys, () => 1) && plainBuy[0].price > wantBuy,
        'the unadjusted day chart has the prices paid', JSON.stringify(plain.markers));
  await page.click('#adjusted');
  await page.click('#tabs button[data-tab="orders_tab"]');

  // --- the period's end -----------------------------------------------------
  // The period's last day is 2010-01-12: its close ends the period.
  await consoleSays('seek 15:00');
  check(await waitFor(() => window.tarselDesk.desk.moment.startsWith('2010-01-12'), 10000) &&
        await inPage(() => document.getElementById('period_review').hidden), 'the period\'s last day shows no review');
  await consoleSays('seek 15:00');
  check(await waitFor(() => !document.getElementById('period_review').hidden, 10000), 'the period\'s end shows its review');
  // The clock waits at the new period's open.
  check(await waitFor(() => !window.tarselDesk.desk.playing && window.tarselDesk.desk.moment.endsWith('09:30:00'), 10000),
        'the replay waits at the new period\'s open', JSON.stringify(await deskState()));
  const review = await inPage(() => ({title: document.getElementById('period_review_title').textContent,
                                      lines: document.getElementById('period_review_lines').textContent,
                                      trades: document.querySelectorAll('#period_review_trades tr').length - 1,
                                      points: window.tarselDesk.reviewPoints().length}));
  const figures = await api('review');
  check(review.title.includes('2010-01-05 至 2010-01-12') && review.lines.includes('收益率') &&
        review.lines.includes('同期上证指数') && review.lines === figures.lines.join('\n') &&
        review.trades === 3 && figures.trade_list.length === 3 && figures.points.length === 6 &&
        review.points === figures.points.length + 1,
        'the review has the console\'s figures, the curve and the trades', JSON.stringify({review, figures}));
  await shot('period_end_review');
  check(!(await deskState()).playing, 'the replay still waits while the review shows');
  // A reload while the replay waits shows the review again.
  await page.reload({waitUntil: 'domcontentloaded'});
  check(await waitFor((t) => !document.getElementById('desk').hidden && !document.getElementById('period_review').hidden &&
                             document.getElementById('period_review_title').textContent === t &&
                             document.querySelectorAll('#period_review_trades tr').length === 4, 10000, review.title),
        'a reload while the replay waits shows the review again');
  // The button is the topmost element where it shows (the chart's own
  // layers stand above the page's, up to z-index 50).
  check(await inPage(() => { const r = document.getElementById('period_review_go').getBoundingClientRect();
                             return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2).id === 'period_review_go'; }),
        'the review stands above the chart');
  await page.click('#period_review_go');
  check(await waitFor(() => window.tarselDesk.desk.playing && document.getElementById('period_review').hidden, 10000),
        '继续 plays on and closes the review', await inPage(() => JSON.stringify(window.tarselDesk.desk) + ' ' +
                                                          document.getElementById('control_message').textContent));
  await page.click('#play');
  await waitFor(() => !window.tarselDesk.desk.playing, 5000);

  // --- free replay shows no markers of the trading mode's fills -------------
  await page.$eval('#day', (e) => { e.value = '2010-01-12'; });
  await page.click('#replay_button');
  await page.click('#pool li[data-code="600000"]');
  await page.click('#periods button[data-period="5"]');
  check(await waitFor(() => window.tarselDesk.desk.runMode === 1 && window.tarselDesk.desk.period === 5 &&
                            (window.tarselDesk.chart.candles.data().at(-1) || {}).time === Date.parse('2010-01-12T00:00:00Z') / 1000,
                      10000) && await inPage(() => window.tarselDesk.chart.markers.markers().length === 0),
        'free replay shows no markers of the trading mode\'s fills',
        await inPage(() => JSON.stringify([window.tarselDesk.desk.runMode, window.tarselDesk.desk.moment,
                                           window.tarselDesk.chart.candles.data().at(-1), window.tarselDesk.chart.markers.markers(),
                                           document.getElementById('mode_message').textContent])));
  await shot('free_replay_no_markers');
  check(errors.length === 0, 'no script errors on the page', errors.join(' | '));
} catch (e) {
  check(false, 'the run went through', String(e && e.stack || e));
  await shot('trading_failure').catch(() => {});
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
