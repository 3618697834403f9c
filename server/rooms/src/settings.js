'use strict';
// Settings of the room service, read once from the environment at start.

const DEFAULT_MASTER_CALLS = ['SendJoinRoom', 'SendKickPlayer', 'SendSyncServer', 'SendStartGame'];
// Every remote call the game sends and handles; a call by any other name is refused.
const DEFAULT_CALLS = ['AskJoinRoom', 'SendJoinRoom', 'SendKickPlayer', 'SendSyncAvatar', 'SendNullAvatar',
  'SendSyncServer', 'SendSyncClient', 'SendStartGame', 'SendImage'];

function intSetting(env, name, fallback, min, max) {
  const text = env[name];
  if (text === undefined || text === '') return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new Error(`${name} must be a whole number from ${min} to ${max}, got "${text}"`);
  }
  return value;
}

function listSetting(env, name, fallback) {
  const text = env[name];
  if (text === undefined) return fallback;
  return text.split(',').map((s) => s.trim()).filter((s) => s.length > 0);
}

function readSettings(env = process.env) {
  const settings = {
    host: env.QUINDLE_ROOMS_HOST || '127.0.0.1',
    port: intSetting(env, 'QUINDLE_ROOMS_PORT', 2567, 1, 65535),
    // "host:port" the clients use to reach this process; needed when several processes share Redis.
    publicAddress: env.QUINDLE_ROOMS_PUBLIC_ADDRESS || undefined,
    // Redis URL (redis://127.0.0.1:6379/0): presence and room listing shared by several processes.
    redisUrl: env.QUINDLE_ROOMS_REDIS || undefined,
    maxMessageBytes: intSetting(env, 'QUINDLE_ROOMS_MAX_MESSAGE', 64 * 1024, 4 * 1024, 1024 * 1024),
    maxMessagesPerSecond: intSetting(env, 'QUINDLE_ROOMS_MAX_MESSAGES_PER_SECOND', 200, 10, 100000),
    // Remote calls that only the room's master client may send (roster, kick, race start).
    masterCalls: listSetting(env, 'QUINDLE_ROOMS_MASTER_CALLS', DEFAULT_MASTER_CALLS),
    // The remote calls passed on at all, matched exactly.
    calls: listSetting(env, 'QUINDLE_ROOMS_CALLS', DEFAULT_CALLS),
    // Matchmaking requests per client address: a bucket of `matchmakeBurst` refilled at `matchmakePerMinute`.
    matchmakePerMinute: intSetting(env, 'QUINDLE_ROOMS_MATCHMAKE_PER_MINUTE', 60, 1, 1000000),
    matchmakeBurst: intSetting(env, 'QUINDLE_ROOMS_MATCHMAKE_BURST', 20, 1, 1000000),
    // Seconds a reserved seat waits for its player's socket; a room whose creator never comes is dropped.
    seatSeconds: intSetting(env, 'QUINDLE_ROOMS_SEAT_SECONDS', 5, 1, 60),
    // Rooms in the lobby's full list (open rooms with a free seat first).
    lobbyListMax: intSetting(env, 'QUINDLE_ROOMS_LOBBY_LIST_MAX', 100, 1, 1000),
    // Bytes waiting to be sent to a client past which state-stream values to it are dropped, and past
    // which it is disconnected (it has stopped reading).
    streamBacklogBytes: intSetting(env, 'QUINDLE_ROOMS_STREAM_BACKLOG', 256 * 1024, 16 * 1024, 64 * 1024 * 1024),
    sendBacklogBytes: intSetting(env, 'QUINDLE_ROOMS_SEND_BACKLOG', 4 * 1024 * 1024, 64 * 1024, 1024 * 1024 * 1024),
  };
  const unknown = settings.masterCalls.filter((name) => !settings.calls.includes(name));
  if (unknown.length > 0) {
    throw new Error(`QUINDLE_ROOMS_MASTER_CALLS names calls missing from QUINDLE_ROOMS_CALLS: ${unknown.join(', ')}`);
  }
  if (settings.sendBacklogBytes <= settings.streamBacklogBytes) {
    throw new Error('QUINDLE_ROOMS_SEND_BACKLOG must be larger than QUINDLE_ROOMS_STREAM_BACKLOG');
  }
  return settings;
}

module.exports = { readSettings, DEFAULT_MASTER_CALLS, DEFAULT_CALLS };
