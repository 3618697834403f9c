#include "game/track/track_builder.h"

#include <map>

#include "game/core/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/bonus_road_down.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/item_information.h"
#include "game/track/move_to_magnet.h"
#include "game/track/terrain_controller.h"
#include "game/track/terrain_information.h"
#include "game/track/track_model.h"
#include "game/track/traffic_light.h"
#include "platform/physics/physics.h"

using engine::GameObject;
using engine::Vector3;
using engine::World;

namespace track_content {
namespace {

GameObject* Group(World& world, const char* name, GameObject* parent) {
    return world.CreateObject(name, &parent->transform());
}

GameObject* BuildPrimitive(World& world, const PrimitiveDef& p, GameObject* parent, GameObject* barrierRoot,
                           const BuildOptions& options) {
    GameObject* o = world.CreateObject(p.name, &parent->transform());
    o->transform().SetLocalPosition(p.at);
    o->transform().SetLocalScale(p.size);
    int layer = world.LayerFromName(p.layer);
    // A name that yields no layer leaves the object on the layer it was created with.
    if (layer >= 0) o->SetLayer(layer);
    auto* model = o->AddComponent<TrackModel>();
    model->shape = p.shape;
    model->model = p.model;
    model->color = p.color;
    if (p.collider && options.colliders) {
        engine::Collider* collider = nullptr;
        if (p.shape == "wedge") {
            auto* c = o->AddComponent<engine::ConvexCollider>();
            // The wedge is made at unit size because the object's local scale already carries
            // p.size; using the size here too would apply it twice.
            c->SetPoints(engine::ConvexCollider::WedgePoints({1, 1, 1}));
            collider = c;
        } else {
            collider = o->AddComponent<engine::BoxCollider>();
        }
        collider->SetTrigger(p.trigger);
    }
    if (p.info) {
        auto* info = o->AddComponent<BarrierInformation>();
        info->typeBarrier = p.info->typeBarrier;
        info->typeFalling = p.info->typeFalling;
        info->supportSkis = p.info->supportSkis;
        info->isWallLeft = p.info->isWallLeft;
        info->isWallRight = p.info->isWallRight;
        info->neverDestroy = p.info->neverDestroy;
        // Parts of a barrier point to its root, so whoever finds a part can reach the whole
        // barrier. Ground, scenery and lights are built without a root and point to themselves.
        info->parentBarrier = barrierRoot ? barrierRoot : o;
    }
    if (p.bonusTile) {
        auto* tile = o->AddComponent<BonusRoadDown>();
        tile->parentTran = barrierRoot ? barrierRoot : o;
    }
    return o;
}

std::string ItemModel(TypeItems type) {
    return type == TypeItems::coin ? "coin" : std::string("item_") + ItemTypeName(type);
}

bool IsMarker(TypeItems t) {
    return t == TypeItems::nextGate || t == TypeItems::startTunner || t == TypeItems::endTunner;
}

GameObject* BuildItem(World& world, TypeItems type, int percentShow, bool heightItem, float speedRotate,
                      Vector3 at, Vector3 follow, const std::string& name, GameObject* parent,
                      const HeroRules& rules, const BuildOptions& options) {
    GameObject* o = world.CreateObject(name, &parent->transform());
    o->transform().SetLocalPosition(at);
    auto* item = o->AddComponent<ItemInformation>();
    item->typeItem = type;
    item->percentShow = percentShow;
    item->heightItem = heightItem;
    item->speedRotate = speedRotate;
    if (options.colliders) {
        auto* trigger = o->AddComponent<engine::BoxCollider>();
        trigger->SetTrigger(true);
        if (IsMarker(type)) {
            // Invisible markers span the three lanes.
            trigger->SetSize({rules.laneWidth * 3, 6, 1});
            trigger->SetCenter({-at.x, 3 - at.y, 0});
        } else {
            trigger->SetSize({1.6f, 1.6f, 1.6f});
        }
    }
    if (type == TypeItems::nextGate) {
        GameObject* point = world.CreateObject("PointFollow", &o->transform());
        point->transform().SetLocalPosition(follow);
        item->pointFllow = point;
    }
    if (!IsMarker(type) && type != TypeItems::missions && type != TypeItems::challenge) {
        GameObject* mesh = world.CreateObject("Mesh", &o->transform());
        auto* model = mesh->AddComponent<TrackModel>();
        model->model = ItemModel(type);
        model->shape = "item";
        model->color = type == TypeItems::coin ? "#ffcc22" : "#ffffff";
        mesh->transform().SetLocalScale(type == TypeItems::coin ? Vector3{1, 1, 0.2f}
                                                                : Vector3{1.2f, 1.2f, 1.2f});
        item->meshShow = mesh;
    }
    // The magnet's flight component, switched off, goes with every copy of the coin, so a pull in play
    // makes none.
    if (type == TypeItems::coin) MoveToMagnet::Prepare(o);
    return o;
}

GameObject* BuildPlaced(World& world, const TrackContent& content, const PlacedDef& d, GameObject* parent,
                        const BuildOptions& options) {
    std::string name = d.id.empty() ? (d.isBarrier ? d.kind : std::string(ItemTypeName(d.type))) : d.id;
    if (!d.isBarrier)
        return BuildItem(world, d.type, d.percentShow, d.heightItem, d.speedRotate, {d.x, d.y, d.z}, d.follow,
                         name, parent, content.rules, options);
    GameObject* root = world.CreateObject(name, &parent->transform());
    root->transform().SetLocalPosition({d.x, d.y, d.z});
    auto* barrier = root->AddComponent<BarrierController>();
    barrier->percentShow = d.percentShow;
    const BarrierKindDef* kind = content.FindKind(d.kind);
    if (!kind) return root;  // the content check names the missing kind
    barrier->lengthBarrier = kind->lengthBarrier;
    barrier->speedMove = d.speedMove ? *d.speedMove : kind->speedMove;
    barrier->farMoreHide = kind->farMoreHide;
    barrier->percentPlay = kind->percentPlay;
    barrier->distancePlay = kind->distancePlay;
    if (kind->horn) barrier->audioHorn = options.horn;
    for (const auto& part : kind->parts) BuildPrimitive(world, part, root, root, options);
    if (!kind->lights.empty()) {
        GameObject* lights = world.CreateObject("Lights", &root->transform());
        for (const auto& l : kind->lights) BuildPrimitive(world, l, lights, nullptr, options);
        lights->SetActive(false);
        barrier->listLights = lights;
    }
    return root;
}

GameObject* BuildRow(World& world, const CoinRowDef& row, const char* name, GameObject* parent,
                     const HeroRules& rules, const BuildOptions& options) {
    GameObject* r = world.CreateObject(row.id.empty() ? name : row.id, &parent->transform());
    for (int i = 0; i < row.count; ++i) {
        Vector3 at{static_cast<float>(row.lane) * rules.laneWidth, row.y,
                   row.z + static_cast<float>(i) * row.spacing};
        BuildItem(world, TypeItems::coin, row.percentShow, row.heightItem, 50, at, {}, "Coin", r, rules,
                  options);
    }
    return r;
}

/// A traffic light at the road side: its post and box, and a lamp in front of the box that
/// ChangeLightFence turns red, green and yellow (the lamp's look, a round light, is the world look's).
void BuildTrafficLight(World& world, const TrafficLightDef& d, GameObject* parent) {
    GameObject* light = world.CreateObject("TrafficLight", &parent->transform());
    light->transform().SetLocalPosition(d.at);
    GameObject* post = world.CreateObject("Post", &light->transform());
    post->transform().SetLocalPosition({0, 2.6f, 0});
    post->transform().SetLocalScale({0.6f, 5.2f, 0.6f});
    auto* model = post->AddComponent<TrackModel>();
    model->model = "traffic_light";
    model->color = "#303030";
    GameObject* lamp = world.CreateObject("Lamp", &light->transform());
    lamp->transform().SetLocalPosition({0, 4.4f, -0.3f});
    MakeTrafficLamp(*lamp, d.yellow, d.timeChange);
}

void SetOther(GameObject* o, GameObject* other) {
    if (!o || !other) return;
    if (auto* b = o->GetComponent<BarrierController>())
        b->objectOther = other;
    else if (auto* i = o->GetComponent<ItemInformation>())
        i->objectOther = other;
}

}  // namespace

GameObject* BuildPieceTemplate(World& world, const TrackContent& content, const PieceDef& piece,
                               const BuildOptions& options) {
    GameObject* root = world.CreateTemplate(piece.code);
    auto* info = root->AddComponent<TerrainInformation>();
    info->codeTerrain = piece.code;
    info->lengthTerrain = piece.length;
    info->listTerrainRan = piece.alternates;
    info->percentRan = piece.percentRan;
    info->supportMenu = piece.supportMenu;

    GameObject* ground = Group(world, "Ground", root);
    for (const auto& p : piece.ground) BuildPrimitive(world, p, ground, nullptr, options);
    GameObject* scenery = Group(world, "Scenery", root);
    for (const auto& p : piece.scenery) BuildPrimitive(world, p, scenery, nullptr, options);
    for (const auto& light : piece.trafficLights) BuildTrafficLight(world, light, scenery);
    if (!piece.twoSide.empty()) {
        GameObject* twoSide = Group(world, "TwoSide", root);
        for (const auto& p : piece.twoSide) BuildPrimitive(world, p, twoSide, nullptr, options);
        info->objectTwoSide = twoSide;
    }

    std::map<std::string, GameObject*> byId;
    GameObject* insteads = Group(world, "Insteads", root);
    std::vector<std::pair<GameObject*, const PlacedDef*>> placed;
    for (const auto& d : piece.insteads) {
        GameObject* o = BuildPlaced(world, content, d, insteads, options);
        if (!d.id.empty()) byId[d.id] = o;
        placed.emplace_back(o, &d);
    }
    GameObject* coinInsteads = Group(world, "CoinInsteads", root);
    for (const auto& row : piece.coinRowsInstead) {
        GameObject* r = BuildRow(world, row, "RowInstead", coinInsteads, content.rules, options);
        if (!row.id.empty()) byId[row.id] = r;
    }
    GameObject* displays = Group(world, "Displays", root);
    for (const auto& d : piece.shown) {
        GameObject* o = BuildPlaced(world, content, d, displays, options);
        if (!d.id.empty()) byId[d.id] = o;
        placed.emplace_back(o, &d);
    }
    GameObject* coinDisplays = Group(world, "CoinDisplays", root);
    for (const auto& row : piece.coinRows) BuildRow(world, row, "Row", coinDisplays, content.rules, options);
    for (const auto& [o, d] : placed)
        if (!d->other.empty())
            if (auto it = byId.find(d->other); it != byId.end()) SetOther(o, it->second);

    info->containDisplays = displays;
    info->containInsteads = insteads;
    info->coinDisplays = coinDisplays;
    info->coinInsteads = coinInsteads;
    return root;
}

GameObject* BuildPool(World& world, const TrackContent& content, const BuildOptions& options) {
    GameObject* poolObject = world.CreateObject("PoolTerrains");
    world.DontDestroyOnLoad(poolObject);
    auto* pool = poolObject->AddComponent<CreatePoolTerrains>();
    for (const auto& piece : content.pieces) {
        GameObject* tpl = BuildPieceTemplate(world, content, piece, options);
        // Templates are separate objects from the pool, so they need their own mark to outlive a
        // scene load; the pool holds references to them.
        world.DontDestroyOnLoad(tpl);
        pool->listTypeTerrain.emplace_back(tpl);
    }
    // One entry per scene, in content order, even for bonus scenes. Leaving one out would shift
    // the later numbers away from those ApplyController hands to the controller.
    for (const auto& scene : content.scenes) pool->listSceneTerrain.emplace_back(scene.codes);
    Modules::poolTerrains = poolObject;
    return poolObject;
}

void ApplyController(TerrainController& controller, const TrackContent& content) {
    // Clearing first lets the call be repeated without listing scenes twice. The lists hold scene
    // numbers, not scenes: with the second of three scenes marked bonus, normal becomes 0, 2 and
    // bonus becomes 1.
    controller.listIndexScenesNormal.clear();
    controller.listIndexScenesBonus.clear();
    for (size_t i = 0; i < content.scenes.size(); ++i)
        (content.scenes[i].bonus ? controller.listIndexScenesBonus : controller.listIndexScenesNormal)
            .push_back(static_cast<int>(i));
    const ControllerDef& c = content.controller;
    // Both values are set because SetBonusScene widens the working window by one and SetNewScene
    // and ResetTerrain take it back from the origin value.
    controller.maxShowTerrainFront = controller.originMaxShowFront = c.maxShowTerrainFront;
    controller.maxShowTerrainBack = controller.originMaxShowBack = c.maxShowTerrainBack;
    controller.numEditSpeed = c.numEditSpeed;
    controller.pointBySpeed = c.pointBySpeed;
    controller.timeChangeSpeed = c.timeChangeSpeed;
    controller.stepSpeedMove = c.stepSpeedMove;
    controller.destanShowMore = c.destanShowMore;
}

}  // namespace track_content
