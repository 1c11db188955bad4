// The order ticket: side, code, price and volume; the hint of what can be
// bought or sold at that price, the "all" button and the order itself,
// whose answer (placed, or refused with its reason) shows under it.
import {$, ticketSide} from './dom.js';
import {money, sideText} from './format.js';
import {stockLabel} from './desk_state.js';
import {noLimitText, noReferenceText} from './quote_view.js';

// The volume the "all" button puts in: the largest buyable, or all that is
// sellable.
export const allVolume = (ticket, side) => side === 'buy' ? ticket.buyable : ticket.sellable;

// The ticket's figures of a "ticket" answer or of an "account" event:
// {code, price, buyable, sellable}. The server keeps the page's ticket
// (its stock and price, 0 for the last price) and sends its figures with
// every account event; the page tells it a new ticket only when the
// person changes it.
export function createTicketPanel({api, state}) {
  let ticket = null;  // the last figures shown
  const references = new Map();  // code -> the previous close of its last quote (0: none)

  function showFigures(t) {
    if (!t || t.code !== $('order_code').value.trim()) return;
    ticket = t;
    $('ticket_hint').textContent = ticketSide() === 'buy' ? `最多可买 ${t.buyable} 股` : `可卖 ${t.sellable} 股`;
    // A day without a band (a stock's first days, no previous close) says so.
    $('ticket_band').textContent = t.limit_up === null || t.limit_up === undefined
      ? (references.get(t.code) === 0 ? noReferenceText + ', ' : '') + noLimitText : '';
  }

  // A quote the page showed: whether its stock has a previous close today.
  function noteQuote(q) {
    if (!q || !q.ok) return;
    const before = references.get(q.code);
    references.set(q.code, q.previous_close > 0 ? q.previous_close : 0);
    if (ticket && ticket.code === q.code && before !== references.get(q.code)) showFigures(ticket);
  }

  async function refresh() {
    const code = $('order_code').value.trim();
    const price = Number($('order_price').value);
    $('ticket_band').textContent = '';
    if (!code) return ($('ticket_hint').textContent = '');
    const t = await api('ticket', {code, price: price > 0 ? price : 0});
    if (!t.ok) return ($('ticket_hint').textContent = t.reason || '');
    showFigures(t);
  }

  // The ticket for a stock the person watches now: its code, and the price
  // of its next quote.
  function setStock(code) {
    $('order_code').value = code;
    $('order_price').value = '';
    refresh();
  }

  // A price from a level of the book.
  function setPrice(price) {
    $('order_price').value = money(price);
    refresh();
  }

  async function place() {
    const side = ticketSide();
    const body = {code: $('order_code').value.trim(), side, price: Number($('order_price').value),
                  volume: Number($('order_volume').value)};
    const r = await api('order', body);
    const m = $('order_message');
    m.className = r.ok ? 'placed' : 'refused';
    m.textContent = r.ok
      ? `委托已提交: ${sideText(side)} ${stockLabel(state, body.code)} ${body.volume} 股 @ ${money(body.price)}` : r.reason;
  }

  function wire() {
    ['order_code', 'order_price'].forEach((id) => $(id).addEventListener('change', refresh));
    document.querySelectorAll('input[name=side]').forEach((r) => r.addEventListener('change', refresh));
    $('all_button').addEventListener('click', async () => {
      await refresh();
      if (ticket) $('order_volume').value = allVolume(ticket, ticketSide());
    });
    $('order_button').addEventListener('click', place);
  }

  return {refresh, setStock, setPrice, showFigures, noteQuote, wire};
}
