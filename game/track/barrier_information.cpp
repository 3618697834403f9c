/*
 * Fills in the barrier's own object where no parent was set.
 */
#include "game/track/barrier_information.h"

void BarrierInformation::Awake() {
    if (!parentBarrier) parentBarrier = gameObject();
}
