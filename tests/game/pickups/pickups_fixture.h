// The real track running in a headless world (tests/game/track's fixture) with the pickup pool on
// Modules::poolOthers, in play.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/track/high_items_controller.h"
#include "game/track/item_information.h"
#include "game/track/move_to_magnet.h"
#include "game/track/play_particle.h"
#include "tests/game/track/track_fixture.h"

// Sets up the pickup tests: it builds the pool of other items beside the track, lays the terrain
// and puts the game in play. The counting helpers then walk the controller's lists, while the
// ground coins are gathered from the track pieces under their own pool. The pool options are
// handed over during SetUp, so changes to them have to be made before it runs.
class PickupWorld : public TrackWorld {
protected:
    engine::GameObject* others = nullptr;
    HighItemsController* trail = nullptr;

    void SetUp() override {
        TrackWorld::SetUp();
        ASSERT_NE(track, nullptr) << "the track could not be built";
        others = high_items::BuildPoolOthers(*world, options);
        trail = others->GetComponent<HighItemsController>();
        track->ResetTerrain();
        Modules::statusGame = StatusGame::play;
    }

    high_items::PoolOptions options;

    static bool InUse(const engine::GameObject* o) { return o && o->activeInHierarchy(); }
    int CoinsInUse() const {
        int n = 0;
        // InUse gives a bool that adds 0 or 1, and a null entry adds 0.
        for (const auto& c : trail->listCoins) n += InUse(c.get());
        return n;
    }
    int ItemsInUse() const {
        int n = 0;
        for (const auto& i : trail->listItems) n += InUse(i.get());
        return n;
    }
    /// Every coin of the pooled track pieces.
    std::vector<engine::GameObject*> GroundCoins() const {
        std::vector<ItemInformation*> items;
        poolObject->GetComponentsInChildren(items, true);
        std::vector<engine::GameObject*> coins;
        for (auto* i : items)
            if (i->typeItem == TypeItems::coin) coins.push_back(i->gameObject());
        return coins;
    }
};
