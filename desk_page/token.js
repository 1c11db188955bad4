// The desk page's first module: index.html loads it before any other, so
// it runs before any other script of the page. The printed address carries
// the run's access token in its fragment (#token=...), which no browser
// sends to any server; this takes it into this tab's sessionStorage (kept
// per scheme, host, port and tab, so no other port of this machine sees
// it, and a reload finds it again) and removes it from the address bar.
// The API client (api_client.js) sends it in a header on every call.
const tokenKey = 'tarsel_token';

const found = /^#token=([0-9A-Za-z]*)/.exec(window.location.hash);
if (found) {
  if (found[1]) sessionStorage.setItem(tokenKey, found[1]);
  history.replaceState(null, '', window.location.pathname + window.location.search);
}

// The run's token, '' when this tab never had one (a bookmark, a new tab).
export const accessToken = sessionStorage.getItem(tokenKey) || '';
