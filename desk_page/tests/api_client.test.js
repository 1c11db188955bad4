// The command client against a real HTTP server on 127.0.0.1.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createApiClient, tokenHeader} from '../api_client.js';
import {startServer} from './http_fixture.js';

test('a command is a JSON POST with the token header, and its answer is the JSON answered', async (t) => {
  const server = await startServer((req, res) => {
    res.setHeader('Content-Type', 'application/json');
    res.end(JSON.stringify({ok: true, echoed: req.url}));
  });
  t.after(server.close);
  const api = createApiClient({token: 'abc123', fetchFn: server.fetchFn});
  assert.deepEqual(await api('order', {code: '600000', volume: 100}), {ok: true, echoed: '/api/order'});
  assert.deepEqual(await api('state'), {ok: true, echoed: '/api/state'});
  const [order, state] = server.requests;
  assert.equal(order.method, 'POST');
  assert.equal(order.headers[tokenHeader.toLowerCase()], 'abc123');
  assert.equal(order.headers['content-type'], 'application/json');
  assert.equal(order.headers.cookie, undefined);
  assert.deepEqual(JSON.parse(order.body), {code: '600000', volume: 100});
  assert.equal(state.body, '{}');
});

test('a refusal, a refused token, an answer that is no JSON, and a stopped page', async (t) => {
  const statuses = {'/api/refused': 403, '/api/broken': 500};
  const server = await startServer((req, res) => {
    res.statusCode = statuses[req.url] || 200;
    res.end(req.url === '/api/garbled' ? '{"ok": tr' : '{"ok":false,"reason":"no"}');
  });
  t.after(server.close);
  let refused = 0, ended = 0, stopped = false;
  const api = createApiClient({token: 't', fetchFn: server.fetchFn, isStopped: () => stopped,
                               onRefused: () => { refused += 1; }, onEnded: () => { ended += 1; }});
  assert.deepEqual(await api('order'), {ok: false, reason: 'no'});
  assert.deepEqual(await api('refused'), {ok: false, reason: '服务器拒绝了请求 (403)'});
  assert.equal(refused, 1);
  assert.deepEqual(await api('broken'), {ok: false, reason: '服务器拒绝了请求 (500)'});
  assert.equal(refused, 1);  // only a refused token stops the page
  assert.deepEqual(await api('garbled'), {ok: false, reason: '服务器的回答无效'});
  stopped = true;
  const sent = server.requests.length;
  assert.deepEqual(await api('state'), {ok: false, reason: '桌面不可用'});
  assert.equal(server.requests.length, sent);  // nothing was sent
  assert.equal(ended, 0);
});

test('a program that no longer answers is said to have ended', async () => {
  const server = await startServer((req, res) => res.end('{}'));
  await server.close();  // its port now refuses connections
  let ended = 0;
  const api = createApiClient({token: 't', fetchFn: server.fetchFn, onEnded: () => { ended += 1; }});
  assert.deepEqual(await api('state'), {ok: false, reason: '程序已经结束'});
  assert.equal(ended, 1);
});
