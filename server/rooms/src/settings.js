'use strict';
// Settings of the room service, read once from the environment at start.

const DEFAULT_MASTER_CALLS = ['SendJoinRoom', 'SendKickPlayer', 'SendSyncServer', 'SendStartGame'];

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
  return {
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
  };
}

module.exports = { readSettings, DEFAULT_MASTER_CALLS };
