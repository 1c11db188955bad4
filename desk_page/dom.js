// The few helpers every panel uses to build the page. Text that comes from
// the server (stock names above all: they come from the data server) goes
// into the page as text, never as markup: h() makes every child that is not
// a node a text node, and nothing here sets innerHTML.

export const $ = (id) => document.getElementById(id);

// An element with properties (`data` sets data- attributes) and children;
// a child that is not a node goes in as text.
export function h(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'data') Object.entries(v).forEach(([dk, dv]) => { e.dataset[dk] = String(dv); });
    else e[k] = v;
  }
  for (const c of children) e.append(c instanceof Node ? c : String(c === undefined || c === null ? '' : c));
  return e;
}

// A table: its head, then one row per entry, or one row saying there is
// none.
export function table(el, head, rows) {
  const none = h('tr', {}, h('td', {colSpan: head.length, className: 'muted'}, '无'));
  el.replaceChildren(h('tr', {}, ...head.map((x) => h('th', {}, x))), ...(rows.length ? rows : [none]));
}

// A row of cells, each a <td> as it is, or a node or text put into one.
export const row = (props, ...cells) =>
  h('tr', props, ...cells.map((c) => c instanceof Node && c.tagName === 'TD' ? c : h('td', {}, c)));

// A notice for a few seconds; at most three at a time, the newest kept.
export function toast(text) {
  const box = $('toasts');
  const t = h('div', {className: 'toast'}, text);
  box.appendChild(t);
  while (box.children.length > 3) box.firstChild.remove();
  setTimeout(() => t.remove(), 5000);
}

// The side the ticket is set to: 'buy' or 'sell'.
export const ticketSide = () => document.querySelector('input[name=side]:checked').value;
