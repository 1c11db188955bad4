// The order ticket: side, code, price and volume; the hint of what can be
// bought or sold at that price, the "all" button and the order itself,
// whose answer (placed, or refused with its reason) shows under it.
import {$, ticketSide} from './dom.js';
import {money, sideText} from './format.js';
import {stockLabel} from './desk_state.js';

// The volume the "all" button puts in: the largest buyable, or all that is
// sellable.
export const allVolume = (ticket, side) => side === 'buy' ? ticket.buyable : ticket.sellable;

// `onPlaced()`: an order was answered (the account lists are read again).
export function createTicketPanel({api, state, onPlaced = () => {}}) {
  let ticket = null;  // the last "ticket" answer

  async function refresh() {
    const code = $('order_code').value.trim();
    const price = Number($('order_price').value);
    if (!code || !(price > 0)) return ($('ticket_hint').textContent = '');
    const t = await api('ticket', {code, price});
    if (!t.ok) return ($('ticket_hint').textContent = '');
    ticket = t;
    $('ticket_hint').textContent = ticketSide() === 'buy' ? `最多可买 ${t.buyable} 股` : `可卖 ${t.sellable} 股`;
  }

  // The ticket for a stock the person watches now: its code, and the price
  // of its next quote.
  function setStock(code) {
    $('order_code').value = code;
    $('order_price').value = '';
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
    onPlaced();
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

  return {refresh, setStock, setPrice, wire};
}
