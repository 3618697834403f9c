'use strict';
// Round trip of a 2 KB remote call through the room service with the engine's own JavaScript client:
// two clients in one race room, one sends "SendImage" with 2 KB of bytes to the other, which sends it back.
// Usage: node --experimental-websocket js_round_trip.js <server/rooms folder> <port> <round trips>
// Prints one JSON line: {"count", "median", "p99", "mean"} in milliseconds.
const path = require('path');
const { createRequire } = require('module');

const requireRooms = createRequire(path.resolve(process.argv[2], 'package.json'));
const { Client } = requireRooms('@colyseus/sdk');
const port = Number(process.argv[3]);
const count = Number(process.argv[4] || 1000);
const warmup = 50;

async function main() {
  const endpoint = `ws://127.0.0.1:${port}`;
  const version = 'bench-js';
  const quiet = (room) => {
    for (const type of ['welcome', 'joined', 'left', 'master', 'closed', 'spawn', 'despawn', 'refused']) room.onMessage(type, () => {});
    return room;
  };
  const a = quiet(await new Client(endpoint).create('race', { gameVersion: version, roomName: `js-${process.pid}` }));
  const b = quiet(await new Client(endpoint).join('race', { gameVersion: version, roomName: `js-${process.pid}` }));
  b.onMessage('rpc', ([, viewId, method, args]) => {
    if (method === 'SendImage') b.send('rpc', [viewId, 'SendImage', 1, args]);
  });
  const payload = Buffer.alloc(2048, 0x5a);
  const samples = [];
  await new Promise((resolve) => {
    let sent = 0;
    let start = 0n;
    const sendOne = () => {
      start = process.hrtime.bigint();
      a.send('rpc', [1, 'SendImage', 1, [payload]]);
    };
    a.onMessage('rpc', ([, , method]) => {
      if (method !== 'SendImage') return;
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (sent >= warmup) samples.push(ms);
      sent++;
      if (sent < warmup + count) sendOne(); else resolve();
    });
    sendOne();
  });
  samples.sort((x, y) => x - y);
  const mean = samples.reduce((s, v) => s + v, 0) / samples.length;
  const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
  process.stdout.write(JSON.stringify({ count: samples.length, median: at(0.5), p99: at(0.99), mean }) + '\n');
  await a.leave();
  await b.leave();
  process.exit(0);
}

setTimeout(() => { process.stderr.write('js_round_trip: timed out\n'); process.exit(1); }, 60000).unref();
main().catch((e) => { process.stderr.write(`js_round_trip: ${e && e.stack ? e.stack : e}\n`); process.exit(1); });
