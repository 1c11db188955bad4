// The keyboard wizard: a letter or digit typed while no field has the
// focus opens it with that character; it lists the stocks the text finds
// (stock_search.js: code, pinyin initials by any reading, part of the
// name); ↑/↓ pick one, Enter opens it, Esc (or leaving the box) closes it.
// The readings come from the pinyin package, served beside the page
// (web/pinyin-pro/, installed from package-lock.json): nothing is fetched
// from elsewhere.
import {pinyin} from './pinyin-pro/index.mjs';
import {$, h} from './dom.js';
import {makeInitials, nameKeys, searchStocks} from './stock_search.js';

const initialsOf = makeInitials(pinyin);
const shownAtMost = 12;

// `state`: the desk's state (its pool); `onOpen(code)`: the person chose
// a stock. Answers the wizard's operations and `find(query, limit)`, the
// pool's matches, for the pool's search field.
export function createWizard({state, onOpen}) {
  const keys = new Map();  // name -> its nameKeys, made once per name
  const keysOf = (s) => {
    if (!keys.has(s.name)) keys.set(s.name, nameKeys(s.name, initialsOf));
    return keys.get(s.name);
  };
  const find = (query, limit = shownAtMost) => searchStocks(state.pool, query, keysOf, limit);
  let matches = [];
  let picked = 0;

  function render() {
    $('wizard_list').replaceChildren(...matches.map((s, i) =>
      h('li', {data: {code: s.code}, className: i === picked ? 'on' : ''}, h('span', {}, s.code), h('span', {}, s.name))));
    if (!matches.length) $('wizard_list').replaceChildren(h('li', {className: 'muted'}, '没有匹配的股票'));
    const on = $('wizard_list').querySelector('li.on');
    if (on) on.scrollIntoView({block: 'nearest'});
  }

  function update() {
    matches = find($('wizard_input').value);
    picked = 0;
    render();
  }

  const isOpen = () => !$('wizard').hidden;

  // Opened with the character typed (the key that opened it).
  function open(typed) {
    $('wizard').hidden = false;
    $('wizard_input').value = typed;
    $('wizard_input').focus();
    update();
  }

  function close() {
    $('wizard').hidden = true;
    $('wizard_input').value = '';
    matches = [];
    if (document.activeElement === $('wizard_input')) $('wizard_input').blur();
  }

  function choose(code) {
    close();
    if (code) onOpen(code);
  }

  function wire() {
    $('wizard_input').addEventListener('input', update);
    $('wizard_input').addEventListener('keydown', (e) => {
      const move = {ArrowDown: 1, ArrowUp: -1}[e.key];
      if (move) {
        e.preventDefault();
        if (matches.length) picked = (picked + move + matches.length) % matches.length;
        return render();
      }
      if (e.key === 'Enter') {
        e.preventDefault();
        return choose(matches[picked] && matches[picked].code);
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        close();
      }
    });
    $('wizard_input').addEventListener('blur', () => { if (isOpen()) close(); });
    // A click on a match opens it (the press keeps the field's focus, so
    // that the box is still there for the click).
    $('wizard_list').addEventListener('mousedown', (e) => e.preventDefault());
    $('wizard_list').addEventListener('click', (e) => {
      const li = e.target.closest('li');
      if (li && li.dataset.code) choose(li.dataset.code);
    });
  }

  return {open, close, isOpen, find, wire};
}
