// The desk's commands: POST /api/<command> with a JSON body, answered with
// JSON ({ok, reason, ...}). Nothing is fetched from any other address.
//
// Every call carries the run's access token in the X-Tarsel-Token header
// (token.js); no cookie is sent or used. The client never throws: a
// failure is an answer {ok: false, reason} like a refusal, so that callers
// have one path.

export const tokenHeader = 'X-Tarsel-Token';
// The page's own id (not a credential): the server keeps each page's view
// (its stock, chart and ticket) under it, and the page's event stream
// carries the events of that view.
export const pageHeader = 'X-Tarsel-Page';

// A new id for this page load: 16 random bytes as hex.
export function makePageId(random = (a) => crypto.getRandomValues(a)) {
  return Array.from(random(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
}

// `token`: the access token; `page`: the page's id. `fetchFn`: fetch (the tests pass their own
// base address through it). `isStopped()`: whether the page gave up; then
// nothing is sent. `onRefused()`: the server refused the token (403): the
// page is not this run's. `onEnded()`: no answer at all: the program has
// ended.
export function createApiClient({token, page = '', fetchFn = (...a) => fetch(...a), isStopped = () => false,
                                 onRefused = () => {}, onEnded = () => {}}) {
  return async function call(command, body = {}) {
    if (isStopped()) return {ok: false, reason: '桌面不可用'};
    let response;
    try {
      response = await fetchFn('/api/' + command, {
        method: 'POST', headers: {'Content-Type': 'application/json', [tokenHeader]: token, [pageHeader]: page},
        body: JSON.stringify(body), cache: 'no-store', credentials: 'omit',
      });
    } catch {
      onEnded();
      return {ok: false, reason: '程序已经结束'};
    }
    if (response.status === 403) onRefused();
    if (!response.ok) return {ok: false, reason: '服务器拒绝了请求 (' + response.status + ')'};
    try {
      return await response.json();
    } catch {
      return {ok: false, reason: '服务器的回答无效'};
    }
  };
}
