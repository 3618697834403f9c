// The coin trail high above the track while the hero flies (trampoline jump, jetpack, hoverbike): coins laid
// ahead in a lane that switches now and then, with power-ups dropped beside it now and then; and the small
// pools of effects played when a coin is revealed, when a coin is taken and when another item is taken.
// It sits on the pickup pool object (Modules::poolOthers), which is kept across scene loads. Every coin,
// power-up and effect comes from a pool made with the object; none is made or destroyed while running.
#pragma once

#include <vector>

#include "game/core/types.h"
#include "platform/audio/audio.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

class TerrainController;

class HighItemsController : public engine::Behaviour<HighItemsController> {
public:
    float heighItems = 27;                ///< height (y) of the trail, world units
    float farMaxItems = 50;               ///< z at which new trail coins and power-ups are placed
    engine::Vector2 rangeChange{15, 30};  ///< coins in one lane before a switch: round(x) to round(y) - 1
    int percentItems = 5;                 ///< chance in percent of power-ups half way along a lane's run
    std::vector<engine::Ref<engine::GameObject>> listCoins;        ///< pooled trail coins
    std::vector<engine::Ref<engine::GameObject>> listItems;        ///< pooled trail power-ups
    std::vector<engine::Ref<engine::GameObject>> listParCoins;     ///< pooled appearance sparkles
    std::vector<engine::Ref<engine::GameObject>> listParEatCoins;  ///< pooled coin pickup effects
    std::vector<engine::Ref<engine::GameObject>> listParEatItems;  ///< pooled item pickup effects
    bool lockAllItem = true;                                       ///< the trail is cleared and idle
    int oldIndexCoins = 0;                                         ///< pool index of the newest trail coin
    int runCoinLane = 0;                                           ///< coins laid in the current lane
    int totalCoinLane = 15;                                        ///< coins to lay in the current lane
    int indexLane = 0;                                             ///< the trail's lane: -1, 0 or 1
    int oldLane = 0;                                               ///< the lane of the previous coin
    float distance = 5;  ///< spacing of trail coins along z, world units

    /// The trail generator, while the game is in play.
    void FixedUpdate() override;
    /// Switches off every pooled trail coin and power-up.
    void ResetAllItems();
    /// The appearance sparkle on `target`, a coin or high item being revealed: it follows the item.
    void PlayEffectCoin(engine::GameObject* target);
    /// The same for a caller that only knows where the item is: the sparkle is placed there and travels
    /// with the track.
    void PlayEffectCoinAt(engine::Vector3 position);
    /// The coin pickup effect at `position` (its sound steps the coin pitch).
    void PlayEffectEatCoins(engine::Vector3 position);
    /// The pickup effect of any other item at `position`.
    void PlayEffectEatItems(engine::Vector3 position);
    /// Gives every pooled track piece room in its list of children for all the sparkles (they hang on the
    /// newest piece while they play), so that a sparkle allocates nothing in play. Before play.
    void KeepRoomForSparkles();

    static void RegisterMethods(engine::MethodList<HighItemsController>& m) {
        m.Add<&HighItemsController::ResetAllItems>("ResetAllItems")
            .Add<&HighItemsController::PlayEffectCoinAt>("PlayEffectCoin")
            .Add<&HighItemsController::PlayEffectEatCoins>("PlayEffectEatCoins")
            .Add<&HighItemsController::PlayEffectEatItems>("PlayEffectEatItems");
    }

private:
    // What KeepRoomForSparkles last gave room to.
    engine::Ref<engine::GameObject> roomPool_;
    int roomPieces_ = 0;
    size_t roomSparkles_ = 0;
    bool itemsPrepared_ = false;  // the trail's coins and items were switched on and off once
    engine::Transform* NewestPiece();
    /// Places a pooled trail object at (x, heighItems, farMaxItems), runs its draw and hangs it on `piece`.
    void Place(engine::GameObject* object, float x, engine::Transform* piece);
    void StartLaneRun();
    void DropItems(engine::Transform* piece);
    engine::GameObject* FreeSparkle();
    engine::Ref<TerrainController> track_;  // found once, found again when it is gone
    std::vector<int> candidates_;           // scratch for the power-up drop, sized once
};

namespace high_items {

/// What the pickup pool is made of (the pools are scene data; these are the game's own).
struct PoolOptions {
    int coins = 20;  ///< trail coins: a trail 60 long needs at most 13
    /// Trail power-ups by kind, one pooled object each.
    std::vector<TypeItems> items = {
        TypeItems::sneaker, TypeItems::magnet, TypeItems::jetpack, TypeItems::xpoint, TypeItems::hoverbike,
        TypeItems::sneaker, TypeItems::magnet, TypeItems::jetpack, TypeItems::xpoint, TypeItems::hoverbike};
    int sparkles = 16;             ///< appearance sparkles
    int eatCoins = 8;              ///< coin pickup effects
    int eatItems = 4;              ///< item pickup effects
    engine::AudioClipId clipCoin;  ///< sound of the coin pickup effect ("EatCoin")
    engine::AudioClipId clipItem;  ///< sound of the item pickup effect ("EatItem")
    bool colliders = true;         ///< false builds the objects without physics (measurements)
};

/// The pickup pool object "PoolOthers" with its HighItemsController and every pooled object (all inactive),
/// kept across scene loads and linked as Modules::poolOthers.
engine::GameObject* BuildPoolOthers(engine::World& world, const PoolOptions& options);

}  // namespace high_items
