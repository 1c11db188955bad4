// The day's orders and the costs of a position on the desk page, in a real
// headless Chromium (Debian's) against a running product whose address is
// the first argument; screenshots go to the directory of the second. The
// C++ side (gui/tests/orders_browser_test.cpp) types at the console for a
// file "console_command", restarts the program for "restart_program" (with
// the database built to the contract's letter when the file says
// "letter"), and ends it for "end_program". Prints one line per check and
// exits 1 when one failed.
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
const dialogs = [];
page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));

const inPage = (fn, ...a) => page.evaluate(fn, ...a);
const api = (command, body = {}) => inPage(async (c, b) => {
  const r = await fetch('/api/' + c, {method: 'POST', body: JSON.stringify(b),
                                      headers: {'Content-Type': 'application/json', 'X-Tarsel-Token': sessionStorage.getItem('tarsel_token')}});
  return r.json();
}, command, body);
const waitFor = async (fn, ms, ...a) => {
  try {
    await page.waitForFunction(fn, {timeout: ms, polling: 50}, ...a);
    return true;
  } catch {
    return false;
  }
};
// A file the C++ side acts on and removes when done.
const ask = async (name, text = '') => {
  const file = path.join(shots, name);
  while (fs.existsSync(file)) await new Promise((r) => setTimeout(r, 20));
  fs.writeFileSync(file + '.part', text);
  fs.renameSync(file + '.part', file);
  while (fs.existsSync(file)) await new Promise((r) => setTimeout(r, 20));
};
const consoleSays = (line) => ask('console_command', line);
// Restarts the program and answers its new address.
const restart = async (kind) => {
  const addressFile = path.join(shots, 'restart_address');
  fs.rmSync(addressFile, {force: true});
  await ask('restart_program', kind);
  const again = fs.existsSync(addressFile) ? fs.readFileSync(addressFile, 'utf8').trim() : '';
  fs.rmSync(addressFile, {force: true});
  return again;
};
const signInAndTrade = async (at) => {
  await page.goto(at, {waitUntil: 'domcontentloaded'});
  await page.type('#login_user', 'trader');
  await page.type('#login_password', 'e2e-pass');
  await page.click('#login_form button');
  check(await waitFor(() => !document.getElementById('desk').hidden &&
                            document.querySelectorAll('#pool li').length > 0, 10000), 'signed in at ' + at);
  await page.click('#trade_button');
  check(await waitFor(() => document.getElementById('mode').textContent === '交易模式', 10000), 'trading mode');
  await page.click('#pool li[data-code="600000"]');
};
const placeBuy = async (price) => {
  await page.click('input[name=side][value=buy]');
  await page.$eval('#order_price', (e, p) => { e.value = p; }, price);
  await page.$eval('#order_volume', (e) => { e.value = '100'; });
  await inPage(() => { document.getElementById('order_message').className = ''; });
  await page.click('#order_button');
  check(await waitFor(() => document.getElementById('order_message').className === 'placed', 5000),
        'a buy at ' + price + ' is placed', await page.$eval('#order_message', (e) => e.textContent));
};
// The orders table as the person sees it: one array of cell texts a row.
const ordersShown = () => inPage(() => [...document.querySelectorAll('#orders tr')].slice(1)
    .map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)));
const ordersAre = async (wanted, what) => {
  const same = (rows) => rows.length === wanted.length &&
      wanted.every((w, i) => Object.entries(w).every(([column, text]) => rows[i][Number(column)] === text));
  let rows = [];
  const until = Date.now() + 8000;
  while (Date.now() < until && !same(rows = await ordersShown())) await new Promise((r) => setTimeout(r, 100));
  check(same(rows), what, JSON.stringify(rows));
};
const cancelButton = (number) => `#orders button[data-cancel="${number}"]`;
// A click on a button of the account's lists, which are drawn anew at each
// account event: given in the page to the button there at that moment (a
// click from outside can land on a node a redraw just replaced).
const clickListButton = async (selector) => {
  check(await waitFor((s) => !!document.querySelector(s), 5000, selector), `${selector} is shown`);
  await inPage((s) => document.querySelector(s).click(), selector);
};
const reserved = async () => { const a = await api('assets'); return Math.round((a.cash - a.available) * 100); };
// Columns of the orders table: number, placed, side, stock, price, volume, status, fill price, fill time.
const NUMBER = 0, PRICE = 4, STATUS = 6, FILL = 7, FILLED_AT = 8;

try {
  await signInAndTrade(address);
  // The clock stands: three buys in one replay second.
  await placeBuy('31.00');
  await placeBuy('31.01');
  await placeBuy('36.00');
  const placed = (await api('orders')).orders;
  check(placed.length === 3 && placed.every((o) => o.placed_at === placed[0].placed_at),
        'three orders of one replay second', JSON.stringify(placed));
  await ordersAre([{[NUMBER]: '1', [PRICE]: '31.00', [STATUS]: '未成交'}, {[NUMBER]: '2', [PRICE]: '31.01', [STATUS]: '未成交'},
                   {[NUMBER]: '3', [PRICE]: '36.00', [STATUS]: '未成交'}], 'the day\'s orders are listed, numbered');
  // The replay's steps bring account events; the list of unchanged orders
  // stays as drawn, so that a click on a cancel button is never lost to a
  // redraw under the pointer.
  await inPage((s) => { document.querySelector(s).dataset.kept = 'yes'; }, cancelButton(2));
  await api('speed', {value: 2});
  check(await waitFor(() => document.getElementById('speed').value === '2', 5000), 'the speed changed');
  await api('speed', {value: 1});
  check(await waitFor(() => document.getElementById('speed').value === '1', 5000), 'the speed changed back');
  check(await inPage((s) => document.querySelector(s).dataset.kept === 'yes', cancelButton(2)),
        'an account event with the same orders leaves their buttons in place');
  // One of them cancelled: the others stay pending with their reservations
  // (31.01 and 36.00 for 100 shares, each with its commission rounded up:
  // 3101.00 + 6.21 and 3600.00 + 7.20).
  dialogs.length = 0;
  await clickListButton(cancelButton(1));
  await ordersAre([{[NUMBER]: '1', [STATUS]: '已撤单'}, {[NUMBER]: '2', [STATUS]: '未成交'}, {[NUMBER]: '3', [STATUS]: '未成交'}],
                  'one order of the second is cancelled, the others pending');
  check(dialogs.length === 0, 'no question for one order', dialogs.join(' | '));
  const left = (await api('orders')).orders;
  check(left.length === 2 && left[0].price === 31.01 && left[1].price === 36, 'the database holds the other two', JSON.stringify(left));
  check(await reserved() === 310100 + 621 + 360000 + 720, 'they keep their reservations', String(await reserved()));
  check(!(await inPage(() => !!document.querySelector('#orders button[data-cancel="1"]'))), 'a cancelled order has no cancel button');
  await page.screenshot({path: path.join(shots, 'orders_one_cancelled.png')});

  // The 36.00 buy fills at the first trade after it (33.65 at 09:30:02).
  await consoleSays('seek 10:00');
  await ordersAre([{[STATUS]: '已撤单'}, {[STATUS]: '未成交'},
                   {[NUMBER]: '3', [STATUS]: '已成交', [FILL]: '33.65', [FILLED_AT]: '2010-01-05 09:30:02'}],
                  'a fill shows its price and moment');
  // A reload keeps the list, the cancelled order among it.
  await page.reload({waitUntil: 'domcontentloaded'});
  check(await waitFor(() => !document.getElementById('desk').hidden, 10000), 'the desk after a reload');
  // The reloaded page reopens on the first stock of the watch list.
  check(await waitFor(() => window.tarselDesk.desk.watched === window.tarselDesk.desk.watch[0] &&
                            document.getElementById('chart_title').textContent.startsWith('600000'), 5000),
        'a reload opens the first watched stock', await inPage(() => JSON.stringify(window.tarselDesk.desk.watch)));
  await ordersAre([{[NUMBER]: '1', [STATUS]: '已撤单'}, {[NUMBER]: '2', [STATUS]: '未成交'}, {[NUMBER]: '3', [STATUS]: '已成交'}],
                  'after a reload the day\'s orders are the same');

  // The position's costs, worked by hand: 100 shares at 33.65 are 3365.00
  // and 6.73 commission (20/10000, truncated): 3371.73, 33.717 a share.
  // Sold at P cents all 100 bring 100P - floor(P/5) - floor(P/10): at 3381
  // 337086 cents (short of 337173), at 3382 337186: the break-even is 33.82.
  await page.click('#tabs button[data-tab="positions_tab"]');
  const positionRow = async () => inPage(() => {
    const head = [...document.querySelectorAll('#positions th')].map((t) => t.textContent);
    const cells = [...document.querySelectorAll('#positions tr:nth-child(2) td')].map((t) => t.textContent);
    return Object.fromEntries(head.map((h, i) => [h, cells[i]]));
  });
  check(await waitFor(() => document.querySelectorAll('#positions tr').length === 2, 5000), 'one position');
  const held = await positionRow();
  check(held['成本价'] === '33.65' && held['含费成本'] === '33.717' && held['保本价'] === '33.82',
        'the cost with fees and the break-even price are the hand-worked ones', JSON.stringify(held));
  await page.screenshot({path: path.join(shots, 'orders_position_costs.png')});
  await page.click('#tabs button[data-tab="orders_tab"]');

  // After a restart the list is rebuilt from today's trades and the pending
  // orders; the order cancelled before is not among them.
  const again = await restart('');
  check(again !== '', 'the program runs again', again);
  await signInAndTrade(again);
  // (A fill known from its trade alone has no placement moment or limit.)
  await ordersAre([{[NUMBER]: '1', 1: '', [PRICE]: '', [STATUS]: '已成交', [FILL]: '33.65'},
                   {[NUMBER]: '2', [PRICE]: '31.01', [STATUS]: '未成交'}],
                  'after a restart: today\'s fill and the pending order');
  await page.screenshot({path: path.join(shots, 'orders_after_restart.png')});
  // 全撤 after one question.
  await placeBuy('31.02');
  dialogs.length = 0;
  // The account's list (and the button in its head) is drawn anew as the
  // placement's account event arrives: the click goes to the button drawn
  // with the pending order, in the page, not to a node a redraw replaced.
  check(await waitFor(() => !document.getElementById('cancel_all').disabled, 5000), '全撤 offered with an order pending');
  await inPage(() => document.getElementById('cancel_all').click());
  await ordersAre([{[STATUS]: '已成交'}, {[STATUS]: '已撤单'}, {[STATUS]: '已撤单'}], '全撤 cancels every pending order');
  check(dialogs.length === 1 && dialogs[0].includes('撤销全部 2 笔未成交的委托'), '全撤 asks once', dialogs.join(' | '));
  check((await api('orders')).orders.length === 0 && await reserved() === 0, 'nothing pending, nothing reserved',
        String(await reserved()));
  check(await inPage(() => document.getElementById('cancel_all').disabled), '全撤 waits for a pending order');
  await page.screenshot({path: path.join(shots, 'orders_cancel_all.png')});

  // A database built to the contract's letter answers 0 to its own code:
  // the desk cancels through slot 15, which takes the orders of the second
  // together, and says so first.
  const letter = await restart('letter');
  check(letter !== '', 'the program runs with the letter database', letter);
  await signInAndTrade(letter);
  await placeBuy('31.00');
  await placeBuy('31.01');
  const pair = (await api('orders')).orders;
  check(pair.length === 2 && pair[0].placed_at === pair[1].placed_at, 'two orders of one second', JSON.stringify(pair));
  const day = (await api('orders')).day;
  const first = day.find((o) => o.status === 'pending');
  dialogs.length = 0;
  await clickListButton(cancelButton(first.number));
  check(await waitFor(() => [...document.querySelectorAll('#orders tr')].filter((tr) => tr.textContent.includes('未成交')).length === 0, 8000),
        'both orders of the second go');
  check(dialogs.length === 1 && dialogs[0].includes('同一秒委托的 2 笔将一起撤销'), 'the desk says the second\'s orders go together',
        dialogs.join(' | '));
  check((await api('orders')).orders.length === 0 && await reserved() === 0, 'with both reservations back');
  await page.screenshot({path: path.join(shots, 'orders_letter_database.png')});

  // The reset says the settings return to their defaults; its outcome stays.
  await consoleSays('set commission 3');
  await page.click('#tabs button[data-tab="settings_tab"]');
  check(await waitFor(() => document.getElementById('set_commission').value === '3', 10000), 'commission 3 shown');
  // Nor has it the broker's costs (slots 41 and 42): the 45-byte settings only.
  const letterSettings = await api('settings');
  check(letterSettings.ok && !('costs' in letterSettings) && await inPage(() => document.getElementById('broker_costs').hidden),
        'no 券商费率 with the letter database', JSON.stringify(letterSettings));
  check(!(await api('set', {key: 'broker', value: 0})).ok, 'set broker is refused by the letter database');
  dialogs.length = 0;
  await page.click('#reset_button');
  check(await waitFor(() => document.getElementById('reset_message').textContent.includes('账户已重置'), 10000),
        'the reset says it is done', await page.$eval('#reset_message', (e) => e.textContent));
  check(dialogs.length === 1 && dialogs[0].includes('设置恢复为默认值') && dialogs[0].includes('佣金 万分之20'),
        'the reset\'s question says the settings return to their defaults', dialogs.join(' | '));
  check(await waitFor(() => document.getElementById('set_commission').value === '20', 10000), 'commission back to 20');
  // Reading the settings again (another tab and back) leaves the outcome.
  await page.click('#tabs button[data-tab="orders_tab"]');
  await page.click('#tabs button[data-tab="settings_tab"]');
  await new Promise((r) => setTimeout(r, 500));
  check((await page.$eval('#reset_message', (e) => e.textContent)).includes('账户已重置'), 'the reset\'s outcome stays on the page');
  await page.screenshot({path: path.join(shots, 'orders_reset.png')});
  check(errors.length === 0, 'no script errors on the page', errors.join(' | '));
} catch (e) {
  check(false, 'the run went through', String(e && e.stack || e));
  await page.screenshot({path: path.join(shots, 'orders_failure.png')}).catch(() => {});
} finally {
  await browser.close();
  fs.writeFileSync(path.join(shots, 'end_program'), '');
}
process.exit(failed ? 1 : 0);
