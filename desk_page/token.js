// The desk page's first script. The printed address carries the run's
// access token in its fragment (#token=...), which no browser sends to any
// server; this takes it into this tab's sessionStorage (kept per scheme,
// host, port and tab, so no other port of this machine sees it, and a
// reload finds it again) and removes it from the address bar before
// anything else loads. desk.js sends it in a header on every call.
'use strict';
(() => {
  const found = /^#token=([0-9A-Za-z]*)/.exec(window.location.hash);
  if (!found) return;
  if (found[1]) sessionStorage.setItem('tarsel_token', found[1]);
  history.replaceState(null, '', window.location.pathname + window.location.search);
})();
