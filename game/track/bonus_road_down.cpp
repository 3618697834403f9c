/*
 * Moves a tile through a sink, a rebound, a random pause and a drop. An accepted contact sets
 * statusRun and the first phase flag; Update runs the flagged phase on its own timer and hands
 * over to the next. Only OnEnable clears statusRun, so a tile runs once per enabling.
 */
#include "game/track/bonus_road_down.h"

#include "game/track/track_draw.h"

using engine::GameObject;
#include "platform/physics/physics.h"

void BonusRoadDown::OnEnable() {
    statusRun = false;
    startRunStart = startRunEnd = startRunTrap = false;
    runStart = runEnd = runTrap = 0;
    // A call left pending from the last use would drop the tile untouched.
    CancelInvoke("StartTrap");
}

void BonusRoadDown::OnCollisionEnter(const engine::Collision& collision) {
    if (collision.gameObject) HandleContact(collision.gameObject->layer());
}

void BonusRoadDown::HandleContact(int otherLayer) {
    if (statusRun) return;
    // A failed draw leaves statusRun false, so a later contact draws again.
    if (track_draw::Draw100(*gameObject()) >= percentPlay) return;
    if (otherLayer != world().FindLayer("MCG-Hero") || otherLayer < 0) return;
    runStart = 0;
    statusRun = true;
    startRunStart = true;
}

void BonusRoadDown::StartTrap() {
    startRunTrap = true;
    runTrap = 0;
}

void BonusRoadDown::Update() {
    GameObject* tile = parentTran.get();
    if (!tile) tile = gameObject();
    float dt = time().deltaTime;
    engine::Transform& t = tile->transform();
    if (startRunStart) {
        if (runStart < timeDownStart) {
            engine::Vector3 p = t.LocalPosition();
            p.y -= speedDownStart * dt;
            t.SetLocalPosition(p);
            runStart += dt;
        } else {
            startRunStart = false;
            runEnd = 0;
            startRunEnd = true;
        }
    } else if (startRunEnd) {
        // With the defaults the rebound undoes the sink: 16 * 0.2 = 3.2 down, 8 * 0.4 = 3.2 up.
        if (runEnd < timeDownEnd) {
            engine::Vector3 p = t.LocalPosition();
            p.y += speedDownEnd * dt;
            t.SetLocalPosition(p);
            runEnd += dt;
        } else {
            startRunEnd = false;
            // No phase flag is set during the pause, so GetStatusTrap stays false until the drop.
            Invoke("StartTrap", world().random().Range(timeFall.x, timeFall.y));
        }
    } else if (startRunTrap) {
        if (runTrap < timeDownTrap) {
            engine::Vector3 p = t.LocalPosition();
            p.y -= speedDownTrap * dt;
            t.SetLocalPosition(p);
            runTrap += dt;
        } else {
            startRunTrap = false;
        }
    }
}
