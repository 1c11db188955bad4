// The event stream: its blocks, and reading it from a real HTTP server on
// 127.0.0.1 across a reconnection, merged into a desk state.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {parseEvent, readEventStream, splitEvents} from '../event_stream.js';
import {pageHeader, tokenHeader} from '../api_client.js';
import {createDeskState, mergeTrades} from '../desk_state.js';
import {startServer} from './http_fixture.js';

test('blocks: kind and data, a comment, several data lines, an event still arriving', () => {
  assert.deepEqual(parseEvent('event: clock\ndata: {"seconds":60}'), {kind: 'clock', data: '{"seconds":60}'});
  assert.deepEqual(parseEvent('data: a\ndata: b'), {kind: 'message', data: 'a\nb'});
  assert.equal(parseEvent(': keep-alive'), null);
  assert.deepEqual(splitEvents('event: a\ndata: 1\n\n: ping\n\nevent: b\nda'),
                   {blocks: ['event: a\ndata: 1', ': ping'], rest: 'event: b\nda'});
  assert.deepEqual(splitEvents(''), {blocks: [], rest: ''});
});

const fill = (seq) => JSON.stringify({code: '600000', side: 'buy', price: 10, volume: 100,
                                      filled_at: `2010-01-05 09:3${seq + 1}:00`, seq});
const sse = (kind, data) => `event: ${kind}\ndata: ${data}\n\n`;

test('a fill that comes again after the stream reconnects is announced once', async (t) => {
  // The first stream: a clock split across writes, a keep-alive, a fill,
  // then it ends. The second: the same fill again and the next one. The
  // third is refused: the page stops reading.
  const streams = [
    ['event: clock\nda', 'ta: {"seconds":60}\n', '\n: keep-alive\n\n' + sse('fill', fill(0))],
    [sse('fill', fill(0)) + sse('fill', fill(1))],
  ];
  const server = await startServer((req, res, body, n) => {
    if (n > streams.length) {
      res.statusCode = 403;
      return res.end();
    }
    res.setHeader('Content-Type', 'text/event-stream');
    const parts = streams[n - 1];
    const write = (i) => {
      if (i === parts.length) return res.end();
      res.write(parts[i], () => setImmediate(() => write(i + 1)));
    };
    write(0);
  });
  t.after(server.close);
  const state = createDeskState();
  const seen = [], announced = [];
  let breaks = 0, refused = 0;
  await readEventStream({
    token: 'tok', page: 'p1', fetchFn: server.fetchFn,
    onEvent: ({kind, data}) => {
      seen.push(kind);
      if (kind === 'fill' && mergeTrades(state, [JSON.parse(data)]).length) announced.push(JSON.parse(data).seq);
    },
    afterBreak: async () => { breaks += 1; },
    onRefused: () => { refused += 1; },
    onEnded: () => assert.fail('the server answered'),
  });
  assert.deepEqual(seen, ['clock', 'fill', 'fill', 'fill']);
  assert.deepEqual(announced, [0, 1]);
  assert.deepEqual(state.fills.map((f) => f.seq), [0, 1]);
  assert.equal(breaks, 2);
  assert.equal(refused, 1);
  assert.equal(server.requests.length, 3);
  for (const r of server.requests) {
    assert.equal(r.method, 'GET');
    assert.equal(r.url, '/api/events');
    assert.equal(r.headers[tokenHeader.toLowerCase()], 'tok');
    assert.equal(r.headers[pageHeader.toLowerCase()], 'p1');
  }
});

test('a handler that throws costs its event only; a program gone ends the reading', async (t) => {
  const server = await startServer((req, res) => res.end(sse('quote', '{"bad json') + sse('clock', '{}')));
  t.mock.method(console, 'error', () => {});
  const kinds = [];
  let ended = 0;
  await readEventStream({
    token: 't', fetchFn: server.fetchFn,
    onEvent: ({kind, data}) => { JSON.parse(data); kinds.push(kind); },
    // After the first stream the program ends: the next connection fails.
    afterBreak: () => server.close(),
    onEnded: () => { ended += 1; },
  });
  assert.deepEqual(kinds, ['clock']);
  assert.equal(console.error.mock.callCount(), 1);
  assert.equal(ended, 1);
});

test('a stopped page reads nothing', async (t) => {
  const server = await startServer((req, res) => res.end());
  t.after(server.close);
  await readEventStream({token: 't', fetchFn: server.fetchFn, isStopped: () => true, onEvent: () => {},
                         afterBreak: async () => {}});
  assert.equal(server.requests.length, 0);
});
