'use strict';
// Prints, as JSON {name: hex}, the frames that the installed room engine builds for the cases of
// frame_fixtures.h: client frames through the engine's JavaScript client, server frames through the
// server's own encoder. Usage: node engine_frames.js <server/rooms folder>
const path = require('path');
const { createRequire } = require('module');

const requireRooms = createRequire(path.resolve(process.argv[2], 'package.json'));
const { Room } = requireRooms('@colyseus/sdk');
const { getMessageBytes } = requireRooms('@colyseus/core');
const { encode } = requireRooms('@colyseus/schema');

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const frames = {};

function clientFrame(name, act) {
  const room = new Room('race');
  let sent;
  room.connection = { isOpen: true, send: (data) => { sent = Buffer.from(data); } };
  act(room);
  frames[name] = hex(sent);
}

clientFrame('rpc text', (r) => r.send('rpc', [1, 'AskJoinRoom', 0, ['Bob']]));
clientFrame('rpc bytes', (r) => r.send('rpc', [1, 'SendSyncAvatar', 1, [Buffer.from([0xff, 0xd8, 0xff])]]));
clientFrame('spawn', (r) => r.send('spawn', [1001, 'PreSyncServer']));
clientFrame('close', (r) => r.send('close', null));
clientFrame('state bytes', (r) => r.sendBytes('s', Uint8Array.from([0xe9, 0x03, 0x00, 0x00, 1, 2, 3])));
clientFrame('numeric type', (r) => r.sendBytes(1001, Uint8Array.from([7])));

frames['join'] = hex(getMessageBytes[10]('tok123', 'none'));
frames['error'] = hex(getMessageBytes[11](522, 'locked'));
frames['welcome'] = hex(getMessageBytes.raw(13, 'welcome', ['Ann', 1, 1, 2, false, [1], []]));
frames['server bytes'] = hex(getMessageBytes.raw(17, 's', undefined, Uint8Array.from([0xe9, 0x03, 0, 0, 9])));
frames['ping'] = hex(getMessageBytes[18]());

function header(name, write) {
  const buffer = Buffer.alloc(1024);
  const it = { offset: 0 };
  write(buffer, it);
  frames[name] = hex(buffer.subarray(0, it.offset));
}
header('string 40', (b, it) => encode.string(b, 'x'.repeat(40), it));
header('string 300', (b, it) => encode.string(b, 'y'.repeat(300), it));
header('number -5', (b, it) => encode.number(b, -5, it));
header('number -200', (b, it) => encode.number(b, -200, it));
header('number 70000', (b, it) => encode.number(b, 70000, it));
header('number 1.5', (b, it) => encode.number(b, 1.5, it));
header('number 0.1', (b, it) => encode.number(b, 0.1, it));

process.stdout.write(JSON.stringify(frames) + '\n');
