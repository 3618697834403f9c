'use strict';
// The front door of the matchmaking requests (POST /matchmake/<method>/<room kind>), ahead of the room
// engine: a request budget per client address, the body read with a size limit and checked to be a
// JSON object, and short fixed texts for everything refused here or failing in the matchmaker.

const { matchMaker } = require('@colyseus/core');

const MAX_BODY_BYTES = 8 * 1024;
const METHODS = new Set(['joinOrCreate', 'create', 'join', 'joinById', 'reconnect']);
// Methods whose second path part is a room id rather than a room kind.
const BY_ID = new Set(['joinById', 'reconnect']);
const MATCHMAKE_PATH = /^\/matchmake\/([A-Za-z]+)\/([A-Za-z0-9_-]+)$/;
const MAX_ADDRESSES = 100000;

// Texts sent for the matchmaker's own error codes; its messages name ids and internals.
const MATCHMAKER_TEXTS = {
  520: 'unknown room kind or method',
  521: 'no room found',
  522: 'room not found or closed',
  523: 'request failed',
  524: 'seat reservation expired',
};
// Codes whose texts are the room module's own short fixed ones (race_room.js).
const ROOM_CODES = new Set([400, 403, 409]);

/// Token buckets per client address: `burst` requests at once, refilled at `perMinute`.
class AddressBudget {
  constructor(perMinute, burst, maxAddresses = MAX_ADDRESSES) {
    this.perMs = perMinute / 60000;
    this.burst = burst;
    this.maxAddresses = maxAddresses;
    this.buckets = new Map(); // address -> { tokens, at }
  }

  /// Takes one request from the address's budget; false when it has none left.
  take(address, now = Date.now()) {
    let bucket = this.buckets.get(address);
    if (!bucket) {
      if (this.buckets.size >= this.maxAddresses) this.prune(now);
      bucket = { tokens: this.burst, at: now };
      this.buckets.set(address, bucket);
    } else {
      bucket.tokens = Math.min(this.burst, bucket.tokens + (now - bucket.at) * this.perMs);
      bucket.at = now;
    }
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
  }

  /// Whole seconds until the address has a request again.
  retryAfter(address) {
    const bucket = this.buckets.get(address);
    if (!bucket) return 0;
    return Math.max(1, Math.ceil((1 - bucket.tokens) / this.perMs / 1000));
  }

  /// Forgets addresses whose budget is full again; when that frees too little, the oldest ones.
  prune(now = Date.now()) {
    for (const [address, bucket] of this.buckets) {
      if (bucket.tokens + (now - bucket.at) * this.perMs >= this.burst) this.buckets.delete(address);
    }
    for (const address of this.buckets.keys()) {
      if (this.buckets.size < this.maxAddresses * 0.9) break;
      this.buckets.delete(address);
    }
  }
}

/// The budget key of a peer address: IPv4 as is (also when mapped into IPv6), IPv6 by its /64 prefix,
/// which is what one subscriber is usually given.
function clientKey(remoteAddress) {
  const address = String(remoteAddress || '');
  if (address.startsWith('::ffff:') && address.includes('.')) return address.slice(7);
  if (!address.includes(':')) return address;
  const [head, tail = ''] = address.split('::');
  const headParts = head ? head.split(':') : [];
  const tailParts = tail ? tail.split(':') : [];
  const parts = [...headParts, ...Array(Math.max(0, 8 - headParts.length - tailParts.length)).fill('0'), ...tailParts];
  return `${parts.slice(0, 4).map((p) => p.toLowerCase().replace(/^0+(?=.)/, '')).join(':')}::/64`;
}

function answer(res, status, text, headers = {}) {
  const body = JSON.stringify({ code: status, error: text });
  res.writeHead(status, {
    'content-type': 'application/json',
    'content-length': Buffer.byteLength(body),
    connection: 'close',
    ...headers,
  });
  res.end(body);
}

/// Reads the body up to the limit; calls back with the text, or with null when it is too large.
function readBody(req, done) {
  const chunks = [];
  let size = 0;
  let over = false;
  req.on('data', (chunk) => {
    if (over) return;
    size += chunk.length;
    if (size > MAX_BODY_BYTES) {
      over = true;
      chunks.length = 0;
      return;
    }
    chunks.push(chunk);
  });
  req.on('end', () => done(over ? null : Buffer.concat(chunks).toString('utf8')));
  req.on('error', () => {});
}

/// A JSON object, or undefined for anything else (null, arrays, numbers, texts, malformed JSON).
function parseOptions(text) {
  if (text.trim() === '') return {};
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : undefined;
}

/**
 * Puts the gate in front of every request listener of `server` (call once the engine has bound its
 * routes). `roomKinds` are the defined room kinds; `log` takes short lines.
 */
function installGate(server, { perMinute, burst, roomKinds, log }) {
  const budget = new AddressBudget(perMinute, burst);
  const prune = setInterval(() => budget.prune(), 60000);
  prune.unref();
  server.on('close', () => clearInterval(prune));

  const listeners = server.listeners('request');
  server.removeAllListeners('request');
  const pass = (req, res) => {
    for (const listener of listeners) listener.call(server, req, res);
  };
  let refusedSinceLog = 0;
  let lastRefusalLog = 0;

  server.on('request', (req, res) => {
    const pathname = (req.url || '/').split('?', 1)[0];
    if (req.method !== 'POST' || !pathname.startsWith('/matchmake/')) return pass(req, res);

    const address = clientKey(req.socket.remoteAddress);
    if (!budget.take(address)) {
      refusedSinceLog++;
      const now = Date.now();
      if (now - lastRefusalLog >= 10000) {
        log(`matchmaking budget spent by ${address} (${refusedSinceLog} requests refused)`);
        lastRefusalLog = now;
        refusedSinceLog = 0;
      }
      req.resume();
      return answer(res, 429, 'too many requests', { 'retry-after': String(budget.retryAfter(address)) });
    }
    const match = MATCHMAKE_PATH.exec(pathname);
    if (!match || !METHODS.has(match[1]) || !(BY_ID.has(match[1]) || roomKinds.has(match[2]))) {
      req.resume();
      return answer(res, 404, 'unknown matchmaking request');
    }
    readBody(req, (text) => {
      if (text === null) return answer(res, 413, 'request too large');
      const options = parseOptions(text);
      if (options === undefined) return answer(res, 400, 'malformed request');
      // The engine takes the body already read, as JSON.
      req.body = options;
      req.headers['content-type'] = 'application/json';
      req.headers['content-length'] = String(Buffer.byteLength(JSON.stringify(options)));
      pass(req, res);
    });
  });
}

/// Matchmaking failures answer with fixed texts; an unexpected one is logged (first line only).
function installFixedErrorTexts(log) {
  const controller = matchMaker.controller;
  const invoke = controller.invokeMethod.bind(controller);
  controller.invokeMethod = async (method, roomName, clientOptions, authOptions) => {
    try {
      return await invoke(method, roomName, clientOptions, authOptions);
    } catch (e) {
      const code = Number.isInteger(e && e.code) ? e.code : 523;
      if (ROOM_CODES.has(code)) throw e;
      if (code === 523) log(`matchmaking ${method} ${roomName} failed: ${e && e.message}`);
      const fixed = new Error(MATCHMAKER_TEXTS[code] || MATCHMAKER_TEXTS[523]);
      fixed.code = MATCHMAKER_TEXTS[code] ? code : 523;
      throw fixed;
    }
  };
}

module.exports = { installGate, installFixedErrorTexts, AddressBudget, clientKey };
