'use strict';
// Misbehaving clients of the room service, for the service's tests. Each mode prints what it did as
// "key=value" lines on stdout and exits.
//
//   node rooms_attacker.js <rooms dir> flood <port> <version> <seconds> <local address>
//       POSTs room creations as fast as answers come (8 at a time) from <local address>, never opening
//       a socket; prints "flood created=N refused=M other=K".
//   node rooms_attacker.js <rooms dir> slow-reader <port> <version> <pause seconds> [calls]
//       a writer and a reader in one room; the reader stops reading while the writer sends 60 KB state
//       values (with "calls": 60 KB remote calls) as fast as the service takes them and a small call
//       every 100 ms; then the reader reads again. Prints "paused",
//       "sent states=N calls=M", then "reader states=S calls=C closed=B".
//   node rooms_attacker.js <rooms dir> bad-frames <port> <version> <count>
//       one player in a room sends <count> malformed frames; prints "sent bad=N".
const http = require('http');
const path = require('path');
const { createRequire } = require('module');

const [roomsDir, mode, portText, version, arg, localAddress] = process.argv.slice(2);
const requireRooms = createRequire(path.resolve(roomsDir, 'package.json'));
const WebSocket = requireRooms('ws');
const { getMessageBytes } = requireRooms('@colyseus/core');

const port = Number(portText);
const ROOM_DATA = 13;
const ROOM_DATA_BYTES = 17;
const JOIN_ROOM = 10;

function post(pathName, body, options = {}) {
  return new Promise((resolve) => {
    const text = JSON.stringify(body);
    const req = http.request({
      host: '127.0.0.1', port, path: pathName, method: 'POST', agent: options.agent, localAddress: options.localAddress,
      headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(text) },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', () => resolve({ status: 0, body: '' }));
    req.end(text);
  });
}

// The message type of a server frame: [13 or 17][fixstr type]...
function typeOf(frame) {
  const n = frame[1] & 0x1f;
  return (frame[1] & 0xe0) === 0xa0 ? frame.subarray(2, 2 + n).toString('utf8') : '';
}

/// Reserves a seat and opens its socket; resolves once the room's welcome arrived.
async function enter(method, options) {
  const answer = await post(`/matchmake/${method}/race`, options);
  if (answer.status !== 200) throw new Error(`${method} answered ${answer.status} ${answer.body}`);
  const seat = JSON.parse(answer.body);
  const socket = new WebSocket(`ws://127.0.0.1:${port}/${seat.processId}/${seat.roomId}?sessionId=${seat.sessionId}`);
  const player = { socket, counts: {}, closed: false };
  await new Promise((resolve, reject) => {
    socket.on('message', (data) => {
      const frame = Buffer.from(data);
      if (frame[0] === JOIN_ROOM) socket.send(Buffer.from([JOIN_ROOM]));
      if (frame[0] !== ROOM_DATA && frame[0] !== ROOM_DATA_BYTES) return;
      const type = typeOf(frame);
      player.counts[type] = (player.counts[type] || 0) + 1;
      if (type === 'welcome') resolve();
    });
    socket.on('close', () => { player.closed = true; reject(new Error('closed before the welcome')); });
    socket.on('error', () => {});
  });
  return player;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function flood(seconds) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
  const counts = { created: 0, refused: 0, other: 0 };
  const end = Date.now() + seconds * 1000;
  let n = 0;
  const worker = async () => {
    while (Date.now() < end) {
      const answer = await post('/matchmake/create/race', { gameVersion: version, roomName: `spam ${process.pid} ${n++}` },
        { agent, localAddress });
      if (answer.status === 200) counts.created++;
      else if (answer.status === 429) counts.refused++;
      else counts.other++;
    }
  };
  await Promise.all(Array.from({ length: 8 }, worker));
  agent.destroy();
  console.log(`flood created=${counts.created} refused=${counts.refused} other=${counts.other}`);
}

async function slowReader(pauseSeconds, bigCalls) {
  const roomName = `slow ${process.pid}`;
  const writer = await enter('create', { gameVersion: version, roomName });
  writer.socket.send(getMessageBytes.raw(ROOM_DATA, 'spawn', [1001, 'PreSyncServer']));
  const reader = await enter('join', { gameVersion: version, roomName });
  reader.socket.on('close', () => { reader.closed = true; });
  await sleep(200);
  reader.socket._socket.pause();
  console.log('paused');

  const value = Buffer.alloc(60 * 1024, 0x5a);
  value.writeUInt32LE(1001, 0);
  const state = bigCalls ? getMessageBytes.raw(ROOM_DATA, 'rpc', [1, 'SendImage', 1, [value]])
    : getMessageBytes.raw(ROOM_DATA_BYTES, 's', undefined, value);
  let states = 0;
  let calls = 0;
  const end = Date.now() + pauseSeconds * 1000;
  let nextCall = Date.now();
  while (Date.now() < end) {
    // As fast as the service reads them, a few frames in flight.
    if (writer.socket.bufferedAmount < 4 * value.length) {
      writer.socket.send(state);
      states++;
    }
    if (Date.now() >= nextCall) {
      writer.socket.send(getMessageBytes.raw(ROOM_DATA, 'rpc', [1, 'SendSyncClient', 1, [String(calls)]]));
      calls++;
      nextCall += 100;
    }
    await new Promise((resolve) => setImmediate(resolve));
  }
  console.log(`sent states=${states} calls=${calls}`);
  const readerStates = reader.counts.s || 0;
  const readerCalls = reader.counts.rpc || 0;
  reader.socket._socket.resume();
  await sleep(3000);
  console.log(`reader states=${reader.counts.s || 0} calls=${reader.counts.rpc || 0} closed=${reader.closed}` +
    ` before=${readerStates}/${readerCalls}`);
  writer.socket.close();
  reader.socket.terminate();
}

async function badFrames(count) {
  const player = await enter('create', { gameVersion: version });
  const frames = [
    Buffer.from([ROOM_DATA, 0xa3, 0x72, 0x70, 0x63, 0xc1]),        // "rpc" with no msgpack value
    Buffer.from([ROOM_DATA, 0xa3, 0x72, 0x70, 0x63, 0x94, 0xdd]),  // an array cut short
    Buffer.from([ROOM_DATA, 0xdb, 0xff, 0xff]),                    // a type header cut short
    Buffer.from([ROOM_DATA_BYTES, 0xa1, 0x73]),                    // a state value without a view id
  ];
  for (let i = 0; i < count; i++) {
    player.socket.send(frames[i % frames.length]);
    await sleep(2);
  }
  await sleep(300);
  console.log(`sent bad=${count} closed=${player.closed}`);
  player.socket.close();
}

const modes = {
  flood: () => flood(Number(arg)),
  'slow-reader': () => slowReader(Number(arg), localAddress === 'calls'),
  'bad-frames': () => badFrames(Number(arg)),
};
if (!modes[mode]) {
  process.stderr.write('usage: rooms_attacker.js <rooms dir> flood|slow-reader|bad-frames <port> <version> <n> [address]\n');
  process.exit(2);
}
modes[mode]().then(() => process.exit(0), (e) => {
  console.log(`failed ${e && e.message}`);
  process.exit(1);
});
