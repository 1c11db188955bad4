// A real HTTP server on 127.0.0.1 for the connection's tests: `answer(req,
// res, body)` answers each request; every request is recorded with its
// body. `fetchFn` is fetch with the server's address in front of a path.
import http from 'node:http';

export async function startServer(answer) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      requests.push({method: req.method, url: req.url, headers: req.headers, body});
      answer(req, res, body, requests.length);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const close = () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); });
  return {requests, base, close, fetchFn: (path, init) => fetch(base + path, init)};
}
