// The network module: the room service's client kit (rooms.h).
#pragma once

#include "platform/net/rooms.h"
