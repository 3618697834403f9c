#include "platform/physics/stack2d.h"
