'use strict';
// The lobby: the engine's lobby room with a bounded full list. A client gets at most `listMax` rooms in
// its full list ("rooms"), open rooms with a free seat first; changes ("+", "-") follow as the engine
// sends them.

const { LobbyRoom } = require('@colyseus/core');

function offered(room) {
  return !room.locked && room.clients < room.maxClients;
}

class QuindleLobby extends LobbyRoom {
  // Set by the server before the lobby is made.
  static settings = { listMax: 100, seatSeconds: 5 };

  seatReservationTimeout = QuindleLobby.settings.seatSeconds;

  filterItemsForClient(options) {
    const rooms = super.filterItemsForClient(options);
    const max = QuindleLobby.settings.listMax;
    if (rooms.length <= max) return rooms;
    const open = rooms.filter(offered);
    return open.length >= max ? open.slice(0, max)
      : open.concat(rooms.filter((room) => !offered(room)).slice(0, max - open.length));
  }
}

module.exports = { QuindleLobby };
