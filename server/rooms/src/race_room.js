'use strict';
// The race room: at most two players, the first to join is the master client, remote calls by name,
// network objects with an owner and one byte-array state stream per object.
//
// Messages from a client (ROOM_DATA, msgpack payload):
//   "rpc"     [viewId, method, target, args]   target 0 master, 1 others, 2 all; args: strings or bytes
//   "spawn"   [viewId, templateName]           viewId in the sender's range (actor * 1000 + 1..999)
//   "despawn" viewId                           owner only
//   "close"   (none)                           master only: closes the room to new players
//   bytes "s" [uint32 LE viewId][value]        one state value of an object the sender owns
// Messages to a client:
//   "welcome" [roomName, actor, masterActor, maxPlayers, closed, [actors], [[viewId, template, owner]]]
//   "joined" actor, "left" [actor, dropped], "master" actor, "closed" true
//   "rpc" [senderActor, viewId, method, args], "spawn" [viewId, template, owner], "despawn" viewId
//   "refused" [what, reason]                   a call the server did not pass on
//   bytes "s" [uint32 LE viewId][value]
//
// Remote calls are passed on only by the exact names of the call table (settings.calls). A room stays
// private (not listed, not found by joins) until its creator's socket is in, so rooms made over HTTP by
// someone who never connects are invisible and go when their seat reservation expires. What waits to
// be sent to a client is checked before more is passed on: state values are dropped for a client that
// reads slowly, and one that has stopped reading is disconnected.

const { Room, ServerError, CloseCode, ClientState, matchMaker } = require('@colyseus/core');

const MAX_PLAYERS = 2;
const VIEWS_PER_ACTOR = 1000;
const MAX_OBJECTS_PER_PLAYER = 16;
const MAX_NAME_BYTES = 64;
const MAX_VERSION_BYTES = 32;
const MAX_METHOD_BYTES = 64;
const MAX_ARGS = 16;
const NAME_KEY_SECONDS = 6 * 3600;
// Messages queued for a client that has not finished joining, past which it is disconnected.
const MAX_QUEUED_BEFORE_JOIN = 256;

const Target = { MASTER: 0, OTHERS: 1, ALL: 2 };

function isCleanText(value, maxBytes) {
  if (typeof value !== 'string' || value.length === 0) return false;
  if (Buffer.byteLength(value, 'utf8') > maxBytes) return false;
  // eslint-disable-next-line no-control-regex
  return !/[\u0000-\u001f\u007f]/.test(value);
}

function isViewId(value) {
  return Number.isInteger(value) && value > 0 && value <= 0x7fffffff;
}

function isArg(value) {
  return typeof value === 'string' || value instanceof Uint8Array;
}

/// Bytes waiting in the client's socket to be sent, and messages queued before its join completed.
function backlogOf(client) {
  const socket = client.ref;
  const bytes = socket && typeof socket.bufferedAmount === 'number' ? socket.bufferedAmount : 0;
  const queued = Array.isArray(client._enqueuedMessages) ? client._enqueuedMessages.length : 0;
  return { bytes, queued };
}

function nameKey(version, name) {
  return `quindle:roomname:${version}:${name}`;
}

class RaceRoom extends Room {
  // Set by the server before rooms are made (see settings.js for the meaning of each).
  static settings = {
    calls: [], masterCalls: [], maxMessagesPerSecond: 200, seatSeconds: 5,
    streamBacklogBytes: 256 * 1024, sendBacklogBytes: 4 * 1024 * 1024, log: () => {},
  };

  seatReservationTimeout = RaceRoom.settings.seatSeconds;

  async onCreate(options) {
    options = (options && typeof options === 'object') ? options : {};
    const version = options.gameVersion;
    if (!isCleanText(version, MAX_VERSION_BYTES)) {
      throw new ServerError(400, 'gameVersion missing or malformed');
    }
    let maxPlayers = MAX_PLAYERS;
    if (options.maxPlayers !== undefined) {
      if (!Number.isInteger(options.maxPlayers) || options.maxPlayers < 1 || options.maxPlayers > MAX_PLAYERS) {
        throw new ServerError(400, `maxPlayers must be 1 to ${MAX_PLAYERS}`);
      }
      maxPlayers = options.maxPlayers;
    }

    let roomName = this.roomId;
    this.nameKey = undefined;
    if (options.roomName !== undefined) {
      if (!isCleanText(options.roomName, MAX_NAME_BYTES)) {
        throw new ServerError(400, 'roomName malformed');
      }
      roomName = options.roomName;
      // Room names are unique per game version across every process sharing the presence.
      const key = nameKey(version, roomName);
      const holders = await matchMaker.presence.incr(key);
      if (holders !== 1) {
        await matchMaker.presence.decr(key);
        throw new ServerError(409, 'room name already exists');
      }
      await matchMaker.presence.expire(key, NAME_KEY_SECONDS);
      this.nameKey = key;
      this.nameRefresh = this.clock.setInterval(
        () => matchMaker.presence.expire(key, NAME_KEY_SECONDS), (NAME_KEY_SECONDS / 4) * 1000);
    }

    this.maxClients = maxPlayers;
    this.maxMessagesPerSecond = RaceRoom.settings.maxMessagesPerSecond;
    this.metadata = { gameVersion: version, roomName };
    this.calls = new Set(RaceRoom.settings.calls);
    this.masterCalls = new Set(RaceRoom.settings.masterCalls);
    this.streamBacklogBytes = RaceRoom.settings.streamBacklogBytes;
    this.sendBacklogBytes = RaceRoom.settings.sendBacklogBytes;
    this.droppedStateValues = 0;
    // Listed and joinable once the creator is in (onJoin).
    this.listed = false;
    await this.setPrivate(true);
    this.nextActor = 1;
    this.masterActor = 0;
    this.closed = false;
    this.objects = new Map(); // viewId -> { viewId, template, owner }

    this.onMessage('rpc', (client, message) => this.onRemoteCall(client, message));
    this.onMessage('spawn', (client, message) => this.onSpawn(client, message));
    this.onMessage('despawn', (client, message) => this.onDespawn(client, message));
    this.onMessage('close', (client) => this.onClose(client));
    this.onMessageBytes('s', (client, bytes) => this.onState(client, bytes));
  }

  async onJoin(client, options) {
    const version = options && options.gameVersion;
    if (version !== this.metadata.gameVersion) {
      // joinById bypasses the version filter of the matchmaker: devices of other versions never meet.
      throw new ServerError(403, 'game version differs from the room\'s');
    }
    const actor = this.nextActor++;
    client.userData = { actor };
    if (this.masterActor === 0) this.masterActor = actor;

    const players = this.clients.map((c) => c.userData && c.userData.actor).filter((a) => a);
    const objects = [...this.objects.values()].map((o) => [o.viewId, o.template, o.owner]);
    client.send('welcome', [this.metadata.roomName, actor, this.masterActor, this.maxClients, this.closed,
      players, objects]);
    this.broadcast('joined', actor, { except: client });
    if (!this.listed) {
      this.listed = true;
      await this.setPrivate(false);
    }
  }

  onLeave(client, code) {
    const actor = client.userData && client.userData.actor;
    if (!actor) return;
    const dropped = code !== CloseCode.CONSENTED;

    for (const [viewId, object] of this.objects) {
      if (object.owner === actor) {
        this.objects.delete(viewId);
        this.broadcast('despawn', viewId, { except: client });
      }
    }
    this.broadcast('left', [actor, dropped], { except: client });

    if (actor === this.masterActor) {
      const next = this.clients.find((c) => c !== client && c.userData && c.userData.actor);
      this.masterActor = next ? next.userData.actor : 0;
      if (next) this.broadcast('master', this.masterActor, { except: client });
    }
  }

  async onDispose() {
    if (this.droppedStateValues > 0) {
      RaceRoom.settings.log(`room ${this.roomId}: ${this.droppedStateValues} state values not sent to slow readers`);
    }
    if (this.nameKey) {
      await matchMaker.presence.del(this.nameKey);
    }
  }

  isMaster(client) {
    return client.userData && client.userData.actor === this.masterActor;
  }

  refuse(client, what, reason) {
    client.send('refused', [String(what).slice(0, MAX_METHOD_BYTES), reason]);
  }

  onRemoteCall(client, message) {
    if (!Array.isArray(message) || message.length !== 4) return this.refuse(client, '', 'malformed call');
    const [viewId, method, target, args] = message;
    if (!isViewId(viewId) || !isCleanText(method, MAX_METHOD_BYTES) || !Number.isInteger(target) ||
        target < Target.MASTER || target > Target.ALL || !Array.isArray(args) || args.length > MAX_ARGS ||
        !args.every(isArg)) {
      return this.refuse(client, typeof method === 'string' ? method : '', 'malformed call');
    }
    if (!this.calls.has(method)) return this.refuse(client, method, 'unknown call');
    if (this.masterCalls.has(method) && !this.isMaster(client)) {
      return this.refuse(client, method, 'master client only');
    }

    const relayed = [client.userData.actor, viewId, method, args];
    const receivers = target === Target.MASTER ? this.clients.filter((c) => this.isMaster(c))
      : target === Target.OTHERS ? this.clients.filter((c) => c !== client)
        : [...this.clients];
    for (const receiver of receivers) {
      // Calls are never dropped; a receiver that has stopped reading is disconnected instead.
      if (this.keepsUp(receiver)) receiver.send('rpc', relayed);
    }
  }

  /// False (and the client disconnected) when more waits to be sent to it than the bound allows.
  keepsUp(client) {
    if (client.ref.readyState !== client.ref.OPEN) return false;  // already on its way out
    const { bytes, queued } = backlogOf(client);
    if (bytes <= this.sendBacklogBytes && queued <= MAX_QUEUED_BEFORE_JOIN) return true;
    RaceRoom.settings.log(`disconnecting a client that stopped reading (${bytes} bytes, ${queued} messages waiting)`);
    client.ref.terminate();
    return false;
  }

  onSpawn(client, message) {
    if (!Array.isArray(message) || message.length !== 2) return this.refuse(client, 'spawn', 'malformed');
    const [viewId, template] = message;
    const actor = client.userData.actor;
    if (!isViewId(viewId) || Math.floor(viewId / VIEWS_PER_ACTOR) !== actor || viewId % VIEWS_PER_ACTOR === 0 ||
        !isCleanText(template, MAX_NAME_BYTES)) {
      return this.refuse(client, 'spawn', 'malformed');
    }
    if (this.objects.has(viewId)) return this.refuse(client, 'spawn', 'view id in use');
    let owned = 0;
    for (const object of this.objects.values()) if (object.owner === actor) owned++;
    if (owned >= MAX_OBJECTS_PER_PLAYER) return this.refuse(client, 'spawn', 'too many objects');

    this.objects.set(viewId, { viewId, template, owner: actor });
    this.broadcast('spawn', [viewId, template, actor], { except: client });
  }

  onDespawn(client, viewId) {
    const object = this.objects.get(viewId);
    if (!object || object.owner !== client.userData.actor) return this.refuse(client, 'despawn', 'not the owner');
    this.objects.delete(viewId);
    this.broadcast('despawn', viewId, { except: client });
  }

  async onClose(client) {
    if (!this.isMaster(client)) return this.refuse(client, 'close', 'master client only');
    if (this.closed) return;
    this.closed = true;
    await this.lock();
    this.broadcast('closed', true);
  }

  onState(client, bytes) {
    if (!(bytes instanceof Uint8Array) || bytes.byteLength < 4) return;
    const viewId = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
    const object = this.objects.get(viewId);
    // Only the owner writes an object's stream; anything else is dropped without a word.
    if (!object || object.owner !== client.userData.actor) return;
    for (const other of this.clients) {
      if (other === client || !this.keepsUp(other)) continue;
      // A stream carries the latest value; one that cannot be sent soon is dropped, not queued.
      if (other.state !== ClientState.JOINED || backlogOf(other).bytes > this.streamBacklogBytes) {
        this.droppedStateValues++;
        continue;
      }
      other.sendBytes('s', bytes);
    }
  }
}

module.exports = { RaceRoom, MAX_PLAYERS, VIEWS_PER_ACTOR };
