#include "game/track/high_items_controller.h"

#include <algorithm>

#include "game/core/modules.h"
#include "game/track/item_information.h"
#include "game/track/move_to_magnet.h"
#include "game/track/play_particle.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_model.h"
#include "platform/physics/physics.h"

using engine::GameObject;
using engine::Transform;
using engine::Vector3;

namespace {

constexpr float kLaneWidth = 5;

/// A pooled object counts as in use while it stands in the world: active itself and under active parents.
/// One left behind on a piece that has been taken off the track is free again.
bool InUse(const GameObject* o) {
    return o && o->activeInHierarchy();
}

}  // namespace

// The last entry of listShowTerrain is taken as the newest piece. Null comes back when there is no
// track, the list is empty or the piece is inactive, and callers must handle that.
Transform* HighItemsController::NewestPiece() {
    if (!track_) track_ = world().FindObjectOfType<TerrainController>();
    TerrainController* track = track_.get();
    if (!track || track->listShowTerrain.empty()) return nullptr;
    GameObject* piece = track->listShowTerrain.back().get();
    return piece && piece->activeInHierarchy() ? &piece->transform() : nullptr;
}

// The order matters: CallStart reads the item's z, so the position has to be set first, and the
// parent is set last with the world position kept. CallStart may switch the object off again; it
// then counts as free at once.
void HighItemsController::Place(GameObject* object, float x, Transform* piece) {
    object->SetActive(true);
    object->transform().SetPosition({x, heighItems, farMaxItems});
    if (auto* item = object->GetComponent<ItemInformation>()) item->CallStart();
    object->transform().SetParent(piece, true);
}

void HighItemsController::StartLaneRun() {
    runCoinLane = 1;
    totalCoinLane = world().random().Range(engine::Mathf::RoundToInt(rangeChange.x),
                                           engine::Mathf::RoundToInt(rangeChange.y));
}

void HighItemsController::FixedUpdate() {
    // Outside play the trail is left as it stands, neither extended nor cleared.
    if (Modules::statusGame != StatusGame::play) return;
    if (!Modules::useJumper && !Modules::useRocket && !Modules::useCable) {
        // lockAllItem makes the clearing happen once, on the first step after the flight ends,
        // instead of on every step on the ground.
        if (!lockAllItem) {
            ResetAllItems();
            lockAllItem = true;
        }
        return;
    }
    lockAllItem = false;
    if (listCoins.empty()) return;
    // The index is a public field and the list can be refilled, so it is brought back into range
    // before use.
    oldIndexCoins = std::clamp(oldIndexCoins, 0, static_cast<int>(listCoins.size()) - 1);
    Transform* piece = NewestPiece();
    if (!piece) return;  // nothing to lay the trail on

    GameObject* newest = listCoins[static_cast<size_t>(oldIndexCoins)].get();
    // The newest coin is out of use at the start of a flight, after ResetAllItems, or when it was
    // switched off or its piece left the track. There is nothing to measure the spacing from, so
    // the same coin is laid again in the current lane and a new run begins.
    if (!InUse(newest)) {
        if (!newest) return;
        Place(newest, static_cast<float>(indexLane) * kLaneWidth, piece);
        StartLaneRun();
        return;
    }
    // Coins are placed at z 50 and move towards smaller z, so with a spacing of 5 the next one
    // waits until the newest is at 45 or nearer. The real gap can be larger by up to one step's
    // travel.
    if (newest->transform().Position().z > farMaxItems - distance) return;

    int next = -1;
    for (size_t i = 0; i < listCoins.size(); ++i) {
        GameObject* c = listCoins[i].get();
        if (c && !InUse(c)) {
            next = static_cast<int>(i);
            break;
        }
    }
    if (next < 0) return;  // every trail coin is out: the trail waits
    float x;
    if (indexLane == oldLane) {
        x = static_cast<float>(indexLane) * kLaneWidth;
    } else {
        // The first coin after a lane change stands half way between the two lanes.
        x = 2.5f * static_cast<float>(indexLane != 0 ? indexLane : oldLane);
        oldLane = indexLane;
    }
    Place(listCoins[static_cast<size_t>(next)].get(), x, piece);
    oldIndexCoins = next;
    runCoinLane += 1;

    // The count rises by one per coin, so the equality holds once in a run. Half of the smallest
    // run length is used, which puts the drop before the switch even in the shortest run.
    if (runCoinLane == engine::Mathf::RoundToInt(rangeChange.x / 2)) DropItems(piece);

    if (runCoinLane < totalCoinLane) return;
    // The lane being left is remembered before the new one is chosen; the difference makes the
    // next coin stand between them. From a side lane the trail returns to the centre, and from the
    // centre it goes to either side with equal chance.
    oldLane = indexLane;
    indexLane = indexLane != 0 ? 0 : (world().random().Range(0, 2) == 0 ? -1 : 1);
    StartLaneRun();
}

// Works in three steps: a chance gate, a list of free power-ups, then a random pick for each lane
// the trail is not using. The power-ups land at the same z as the coin just laid, beside it.
void HighItemsController::DropItems(Transform* piece) {
    engine::Random& random = world().random();
    int r = random.Range(0, 100);
    // The draw gives 0 to 99, so percentItems of 5 passes for 0 to 4. During a trampoline jump the
    // drop goes ahead whatever the draw.
    if (!(r < percentItems || Modules::useJumper)) return;

    if (candidates_.capacity() < listItems.size()) candidates_.reserve(listItems.size());
    candidates_.clear();
    for (size_t i = 0; i < listItems.size(); ++i) {
        GameObject* o = listItems[i].get();
        if (!o || InUse(o)) continue;
        // In a jetpack or hoverbike flight those two kinds are left out; only a trampoline jump
        // can offer them.
        if (!Modules::useJumper)
            if (auto* item = o->GetComponent<ItemInformation>();
                item && (item->typeItem == TypeItems::jetpack || item->typeItem == TypeItems::hoverbike))
                continue;
        candidates_.push_back(static_cast<int>(i));
    }

    // A jump gets two power-ups, other flights one or two with equal chance. If fewer are free
    // than the count asks for, nothing is dropped, not even a single one.
    int count = Modules::useJumper ? 2 : random.Range(0, 2) + 1;
    int lanes[2] = {0, 0};
    if (count == 1) {
        if (candidates_.empty()) return;
        lanes[0] = indexLane != 0 ? 0 : (random.Range(0, 2) == 0 ? -1 : 1);
    } else {
        if (candidates_.size() < 2) return;
        // Two power-ups fill both lanes beside the trail: with the trail in lane -1 they go to 0
        // and 1, which is x 0 and 5.
        if (indexLane == -1) {
            lanes[0] = 0;
            lanes[1] = 1;
        } else if (indexLane == 1) {
            lanes[0] = 0;
            lanes[1] = -1;
        } else {
            lanes[0] = -1;
            lanes[1] = 1;
        }
    }
    for (int k = 0; k < count; ++k) {
        int pick = random.Range(0, static_cast<int>(candidates_.size()));
        GameObject* o = listItems[static_cast<size_t>(candidates_[static_cast<size_t>(pick)])].get();
        // The pick is removed so that the second draw cannot place the same object again. The size
        // checks above guarantee that the list is not empty at either draw.
        candidates_.erase(candidates_.begin() + pick);
        Place(o, static_cast<float>(lanes[k]) * kLaneWidth, piece);
    }
}

// The objects stay hung on their last piece; Place gives them a new parent when they are used
// again.
void HighItemsController::ResetAllItems() {
    for (const auto& c : listCoins)
        if (GameObject* o = c.get()) o->SetActive(false);
    for (const auto& i : listItems)
        if (GameObject* o = i.get()) o->SetActive(false);
}

GameObject* HighItemsController::FreeSparkle() {
    for (const auto& s : listParCoins) {
        GameObject* o = s.get();
        if (!o) continue;
        auto* emitter = o->GetComponent<EffectEmitter>();
        // A sparkle is free when its burst is over, not when it is inactive: nothing here switches
        // it off afterwards.
        if (emitter && !emitter->IsPlaying()) return o;
    }
    return nullptr;
}

void HighItemsController::PlayEffectCoin(GameObject* target) {
    if (!target) return;
    GameObject* sparkle = FreeSparkle();
    if (!sparkle) return;
    sparkle->transform().SetParent(&target->transform(), false);
    sparkle->transform().SetLocalPosition({0, 0, 0});
    sparkle->SetActive(true);
    // FreeSparkle has already checked that the emitter exists, so the pointer needs no test.
    sparkle->GetComponent<EffectEmitter>()->Play();
}

void HighItemsController::KeepRoomForSparkles() {
    // The power-up drop's scratch too.
    if (candidates_.capacity() < listItems.size()) candidates_.reserve(listItems.size());
    // The trail's coins and power-ups are first switched on in play: switched on and off once now, their
    // colliders have their physics objects from then on.
    if (!itemsPrepared_) {
        itemsPrepared_ = true;
        for (const auto* list : {&listCoins, &listItems})
            for (const auto& e : *list)
                if (GameObject* o = e.get(); o && !o->activeSelf()) {
                    o->SetActive(true);
                    o->SetActive(false);
                }
    }
    GameObject* pool = Modules::poolTerrains.get();
    if (!pool || listParCoins.empty()) return;
    // Sparkles, trail coins and power-ups in the air all hang on the newest piece.
    const size_t room = listParCoins.size() + listCoins.size() + listItems.size();
    // The room stays: only a pool or a set of sparkles not seen before needs the pass.
    if (pool == roomPool_.get() && pool->transform().ChildCount() == roomPieces_ && room == roomSparkles_)
        return;
    roomPool_ = pool;
    roomPieces_ = pool->transform().ChildCount();
    roomSparkles_ = room;
    // Stand-ins, switched off, are hung on each piece and taken off again: the pieces' other children keep
    // their order, the sparkles stay where they are.
    std::vector<GameObject*> standIns;
    for (size_t i = 0; i < room; ++i) {
        GameObject* o = world().CreateObject("SparkleRoom");
        o->SetActive(false);
        standIns.push_back(o);
    }
    for (Transform* piece : pool->transform().Children()) {
        for (GameObject* o : standIns) o->transform().SetParent(piece, false);
        for (GameObject* o : standIns) o->transform().SetParent(nullptr, false);
    }
    // A revealed coin or high item carries its sparkle: each has room for one more child.
    std::vector<ItemInformation*> items;
    for (Transform* piece : pool->transform().Children())
        piece->gameObject()->GetComponentsInChildren(items, true);
    for (const auto* list : {&listCoins, &listItems})
        for (const auto& e : *list)
            if (GameObject* o = e.get())
                if (auto* item = o->GetComponent<ItemInformation>()) items.push_back(item);
    for (ItemInformation* item : items) {
        standIns.front()->transform().SetParent(&item->transform(), false);
        standIns.front()->transform().SetParent(nullptr, false);
    }
    for (GameObject* o : standIns) world().Destroy(o);
}

// The message name "PlayEffectCoin" is registered to this method, not to the overload that takes
// an object, so senders must pass a position.
void HighItemsController::PlayEffectCoinAt(Vector3 position) {
    GameObject* sparkle = FreeSparkle();
    if (!sparkle) return;
    Transform* piece = NewestPiece();
    // Under a piece it travels with the track; with no track it stays in the pool object (kept on loads).
    sparkle->transform().SetParent(piece ? piece : &transform(), true);
    sparkle->transform().SetPosition(position);
    sparkle->SetActive(true);
    sparkle->GetComponent<EffectEmitter>()->Play();
}

namespace {

// When every effect is busy the pickup gets neither burst nor sound. The effect is not hung on a
// track piece, so it does not travel with the track.
void PlayFirstFree(const std::vector<engine::Ref<GameObject>>& list, Vector3 position, bool isCoins) {
    for (const auto& e : list) {
        GameObject* o = e.get();
        if (!o) continue;
        auto* effect = o->GetComponent<PlayParticle>();
        if (!effect || effect->IsPlay()) continue;
        o->transform().SetPosition(position);
        o->SetActive(true);
        effect->Play(isCoins);
        return;
    }
}

}  // namespace

void HighItemsController::PlayEffectEatCoins(Vector3 position) {
    PlayFirstFree(listParEatCoins, position, true);
}

void HighItemsController::PlayEffectEatItems(Vector3 position) {
    PlayFirstFree(listParEatItems, position, false);
}

// ------------------------------------------------------------------------------------------------ the pool

namespace high_items {
namespace {

const char* KindName(TypeItems t) {
    switch (t) {
        case TypeItems::coin:
            return "coin";
        case TypeItems::key:
            return "key";
        case TypeItems::sneaker:
            return "sneaker";
        case TypeItems::magnet:
            return "magnet";
        case TypeItems::jetpack:
            return "jetpack";
        case TypeItems::trampoline:
            return "trampoline";
        case TypeItems::xpoint:
            return "xpoint";
        case TypeItems::hoverboard:
            return "hoverboard";
        case TypeItems::scoreBooster:
            return "scoreBooster";
        case TypeItems::headStart:
            return "headStart";
        case TypeItems::mysteryBox:
            return "mysteryBox";
        case TypeItems::hoverbike:
            return "hoverbike";
        default:
            return "item";
    }
}

/// A trail coin or power-up like the track's own items: a trigger, a spinning model child "Mesh", and a
/// high item that shows only while the hero flies. Made inactive.
GameObject* BuildHighItem(engine::World& world, TypeItems type, GameObject* parent,
                          const PoolOptions& options) {
    bool coin = type == TypeItems::coin;
    GameObject* o = world.CreateObject(coin ? "Coin" : KindName(type), &parent->transform());
    o->SetActive(false);
    auto* item = o->AddComponent<ItemInformation>();
    item->typeItem = type;
    item->heightItem = true;
    if (options.colliders) {
        auto* trigger = o->AddComponent<engine::BoxCollider>();
        trigger->SetTrigger(true);
        trigger->SetSize({1.6f, 1.6f, 1.6f});
    }
    GameObject* mesh = world.CreateObject("Mesh", &o->transform());
    auto* model = mesh->AddComponent<TrackModel>();
    model->shape = "item";
    model->model = coin ? "coin" : std::string("item_") + KindName(type);
    model->color = coin ? "#ffcc22" : "#ffffff";
    mesh->transform().SetLocalScale(coin ? Vector3{1, 1, 0.2f} : Vector3{1.2f, 1.2f, 1.2f});
    item->meshShow = mesh;
    // The magnet's flight component is kept on the coin between pulls, so a pull costs no allocation.
    if (coin) MoveToMagnet::Prepare(o);
    return o;
}

GameObject* BuildEffect(engine::World& world, const char* name, const char* look, float duration,
                        engine::AudioClipId clip, GameObject* parent) {
    GameObject* o = world.CreateObject(name, &parent->transform());
    o->SetActive(false);
    o->AddComponent<PlayParticle>()->audioPlay = clip;
    // The emitter sits on a child because PlayParticle starts its children's emitters and reads
    // the first child to tell whether it is busy.
    auto* burst = world.CreateObject("Burst", &o->transform())->AddComponent<EffectEmitter>();
    burst->look = look;
    burst->duration = duration;
    return o;
}

}  // namespace

GameObject* BuildPoolOthers(engine::World& world, const PoolOptions& options) {
    GameObject* root = world.CreateObject("PoolOthers");
    // Keeping the root keeps the pooled objects below it. One hung on a track piece is no longer
    // below it.
    world.DontDestroyOnLoad(root);
    auto* controller = root->AddComponent<HighItemsController>();

    GameObject* coins = world.CreateObject("Coins", &root->transform());
    for (int i = 0; i < options.coins; ++i)
        controller->listCoins.emplace_back(BuildHighItem(world, TypeItems::coin, coins, options));
    GameObject* items = world.CreateObject("Items", &root->transform());
    for (TypeItems kind : options.items)
        controller->listItems.emplace_back(BuildHighItem(world, kind, items, options));

    GameObject* sparkles = world.CreateObject("ParCoins", &root->transform());
    for (int i = 0; i < options.sparkles; ++i) {
        GameObject* s = world.CreateObject("Sparkle", &sparkles->transform());
        s->SetActive(false);
        // Unlike the pickup effects, a sparkle carries its emitter itself, where FreeSparkle looks
        // for it.
        auto* emitter = s->AddComponent<EffectEmitter>();
        emitter->look = "sparkle";
        emitter->duration = 0.5f;
        controller->listParCoins.emplace_back(s);
    }
    GameObject* eatCoins = world.CreateObject("ParEatCoins", &root->transform());
    for (int i = 0; i < options.eatCoins; ++i)
        controller->listParEatCoins.emplace_back(
            BuildEffect(world, "EatCoin", "eat_coin", 0.4f, options.clipCoin, eatCoins));
    GameObject* eatItems = world.CreateObject("ParEatItems", &root->transform());
    for (int i = 0; i < options.eatItems; ++i)
        controller->listParEatItems.emplace_back(
            BuildEffect(world, "EatItem", "eat_item", 0.8f, options.clipItem, eatItems));

    Modules::poolOthers = root;
    return root;
}

}  // namespace high_items
