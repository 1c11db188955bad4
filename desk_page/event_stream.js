// The desk's event stream, GET /api/events: Server-Sent Events ("event:
// kind", "data: json", a blank line; a line starting with ':' is a
// keep-alive comment) in chunks. It is read with fetch rather than
// EventSource so that it carries the token header like every call.
import {pageHeader, tokenHeader} from './api_client.js';

// One event's block (the lines before a blank line) as {kind, data}, or
// null for a comment. Several data lines join with a newline.
export function parseEvent(block) {
  if (block.startsWith(':')) return null;
  let kind = 'message', data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('event: ')) kind = line.slice(7);
    else if (line.startsWith('data: ')) data += (data ? '\n' : '') + line.slice(6);
  }
  return {kind, data};
}

// The complete blocks at the start of `buffer`, and the rest (an event
// still arriving).
export function splitEvents(buffer) {
  const blocks = [];
  let at;
  while ((at = buffer.indexOf('\n\n')) >= 0) {
    blocks.push(buffer.slice(0, at));
    buffer = buffer.slice(at + 2);
  }
  return {blocks, rest: buffer};
}

// Reads the stream until the page stops: each event goes to
// `onEvent({kind, data})` (an exception there is logged, and the stream
// goes on). When a stream ends or breaks, `afterBreak()` runs (the page
// asks whether the program still runs, and waits a little) and the stream
// is opened anew. A refused token ends the reading with `onRefused()`, no
// answer at all with `onEnded()`. Returns when it has ended.
export async function readEventStream({token, page = '', onEvent, afterBreak, fetchFn = (...a) => fetch(...a),
                                       isStopped = () => false, onRefused = () => {}, onEnded = () => {}}) {
  const deliver = (block) => {
    const event = parseEvent(block);
    if (!event) return;
    try {
      onEvent(event);
    } catch (e) {
      console.error(e);
    }
  };
  while (!isStopped()) {
    let response;
    try {
      response = await fetchFn('/api/events', {headers: {[tokenHeader]: token, [pageHeader]: page}, cache: 'no-store',
                                                credentials: 'omit'});
    } catch {
      return onEnded();
    }
    if (response.status === 403) return onRefused();
    if (response.ok && response.body) {
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      try {
        for (;;) {
          const {value, done} = await reader.read();
          if (done) break;
          const {blocks, rest} = splitEvents(buffer + decoder.decode(value, {stream: true}));
          buffer = rest;
          blocks.forEach(deliver);
        }
      } catch {
        // The connection broke: afterBreak() finds out whether the program still runs.
      }
    }
    await afterBreak();
  }
}
