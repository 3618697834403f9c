'use strict';
// Starts the room service: the lobby ("lobby") and the race rooms ("race") on one HTTP + WebSocket port.
// Settings come from the environment (see settings.js); with QUINDLE_ROOMS_REDIS set, several processes
// share presence and room listing through Redis.

const { Server } = require('@colyseus/core');
const { WebSocketTransport } = require('@colyseus/ws-transport');
const { readSettings } = require('./settings');
const { RaceRoom } = require('./race_room');
const { QuindleLobby } = require('./lobby_room');
const { installGate, installFixedErrorTexts } = require('./gate');
const { RateLimitedLog } = require('./log');

function log(text) {
  process.stdout.write(`rooms: ${text}\n`);
}

// Lines about what clients do (refusals, malformed frames, the engine's errors) go through a log that
// keeps to a few lines per window, whatever a client sends.
const clientLog = new RateLimitedLog();
const logClientEvent = (text) => clientLog.info(text);

async function main() {
  // The engine's reconnection path reads the global WebSocket, which Node 20 has only behind a flag.
  if (typeof globalThis.WebSocket === 'undefined') {
    process.stderr.write('rooms: start node with --experimental-websocket (Node 20) or use Node 22\n');
    process.exit(2);
  }

  let settings;
  try {
    settings = readSettings();
  } catch (e) {
    process.stderr.write(`rooms: ${e.message}\n`);
    process.exit(2);
  }

  const options = {
    greet: false,
    logger: clientLog,
    transport: new WebSocketTransport({ maxPayload: settings.maxMessageBytes }),
    publicAddress: settings.publicAddress,
  };
  if (settings.redisUrl) {
    const { RedisPresence } = require('@colyseus/redis-presence');
    const { RedisDriver } = require('@colyseus/redis-driver');
    options.presence = new RedisPresence(settings.redisUrl);
    options.driver = new RedisDriver(settings.redisUrl);
  }

  RaceRoom.settings = {
    calls: settings.calls,
    masterCalls: settings.masterCalls,
    maxMessagesPerSecond: settings.maxMessagesPerSecond,
    seatSeconds: settings.seatSeconds,
    streamBacklogBytes: settings.streamBacklogBytes,
    sendBacklogBytes: settings.sendBacklogBytes,
    log: logClientEvent,
  };
  QuindleLobby.settings = { listMax: settings.lobbyListMax, seatSeconds: settings.seatSeconds };

  const server = new Server(options);
  server.define('lobby', QuindleLobby);
  server.define('race', RaceRoom).filterBy(['gameVersion', 'roomName']).enableRealtimeListing();
  installFixedErrorTexts(logClientEvent);

  await server.listen(settings.port, settings.host);
  installGate(server.transport.server, {
    perMinute: settings.matchmakePerMinute,
    burst: settings.matchmakeBurst,
    roomKinds: new Set(['lobby', 'race']),
    log: logClientEvent,
  });
  log(`listening on ${settings.host}:${settings.port}` +
      (settings.redisUrl ? ' with redis' : '') +
      (settings.publicAddress ? ` as ${settings.publicAddress}` : ''));
}

main().catch((e) => {
  process.stderr.write(`rooms: failed to start: ${e && e.stack ? e.stack : e}\n`);
  process.exit(1);
});
