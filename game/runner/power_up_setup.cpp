#include "game/runner/power_up_setup.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_powerups.h"
#include "game/runner/magnet_controller.h"
#include "game/runner/panel_show_use_item.h"
#include "game/runner/skis_controller.h"
#include "platform/anim/anim.h"
#include "platform/data/data.h"
#include "platform/log/log.h"
#include "platform/ui/ui.h"

using engine::GameObject;
using engine::Vector3;
using engine::data::Document;
using engine::data::Problem;
using engine::data::Value;

namespace {

// 1 MiB (1,048,576 bytes). ReadFile compares the size before it opens the file, so a larger one is
// never pulled into memory and counts as unreadable.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

void LogProblems(const Document& doc) {
    for (const engine::data::Problem& p : doc.problems()) engine::LogWarning("power-ups: ", p.Text());
}

/// Two-state trigger animator: "TriOpen" goes through `opening` to `shown`, "TriClose" through `closing`
/// back to hidden; the passing states last `seconds`.
std::shared_ptr<const engine::AnimatorController> OpenClose(const std::string& name,
                                                            const std::string& opening,
                                                            const std::string& shown,
                                                            const std::string& closing, float seconds) {
    auto c = std::make_shared<engine::AnimatorController>();
    c->name = name;
    c->parameters = {{"TriOpen", engine::AnimatorParameterType::Trigger, 0},
                     {"TriClose", engine::AnimatorParameterType::Trigger, 0}};
    auto after = [&](int destination) {
        engine::AnimatorTransition t;
        t.destination = destination;
        t.hasExitTime = true;
        t.exitTime = seconds;  // empty states count seconds
        return t;
    };
    auto trigger = [](int destination, int parameter) {
        engine::AnimatorTransition t;
        t.destination = destination;
        t.conditions.push_back({parameter, engine::ConditionMode::If, 0});
        return t;
    };
    engine::AnimatorStateDef hidden{name + "Hidden", nullptr, 1, -1, false, false, {}, {}};
    engine::AnimatorStateDef open{opening, nullptr, 1, -1, false, false, {}, {after(2)}};
    engine::AnimatorStateDef show{shown, nullptr, 1, -1, false, false, {}, {}};
    engine::AnimatorStateDef close{closing, nullptr, 1, -1, false, false, {}, {after(0)}};
    c->states = {hidden, open, show, close};
    c->anyStateTransitions = {trigger(1, 0), trigger(3, 1)};
    return c;
}

/// Switches its object off once its animator is back in the hidden state after having shown (the bonus
/// road's backdrop: the track stands still while it is on).
class HideWhenClosed : public engine::Behaviour<HideWhenClosed> {
public:
    std::string hiddenState;
    void OnEnable() override { shown_ = false; }
    void Update() override {
        auto* animator = gameObject()->GetComponent<engine::Animator>();
        if (!animator) return;
        const bool hidden = animator->IsName(hiddenState, 0);
        if (!hidden)
            shown_ = true;
        else if (shown_)
            gameObject()->SetActive(false);
    }

private:
    // Set once the animator has been seen outside the hidden state since the object was last
    // switched on.
    bool shown_ = false;
};

void AddAnimator(GameObject* o, const std::shared_ptr<const engine::AnimatorController>& controller) {
    auto* animator = o->AddComponent<engine::Animator>();
    if (!animator->SetController(controller))
        engine::LogError("power-ups: animator ", controller->name, " is invalid");
}

/// A timer-bar template: a dark backing, "Icon", the "RunTime" fill over its track and the "Number" text,
/// opened and closed by triggers. Its pivot is its left edge: the columns are placed by their left edges.
GameObject* MakeBarTemplate(engine::World& world, const std::string& name) {
    GameObject* bar = world.CreateTemplate(name);
    auto* rect = bar->AddComponent<engine::ui::RectTransform>();
    rect->SetSizeDelta({220, 56});
    rect->SetPivot({0, 0.5f});
    auto part = [&](const char* child, engine::Vector2 pos, engine::Vector2 size) {
        engine::ui::RectTransform* rt = engine::ui::CreateUiObject(world, child, &bar->transform());
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return rt->gameObject();
    };
    auto* backing = part("Backing", {0, 0}, {220, 56})->AddComponent<engine::ui::Image>();
    backing->raycastTarget = false;
    backing->color = {0.05f, 0.1f, 0.2f, 0.55f};
    part("Icon", {-82, 0}, {50, 50})->AddComponent<engine::ui::Image>()->raycastTarget = false;
    auto* track = part("Track", {28, 0}, {150, 20})->AddComponent<engine::ui::Image>();
    track->raycastTarget = false;
    track->color = {1, 1, 1, 0.25f};
    auto* fill = part("RunTime", {28, 0}, {150, 20})->AddComponent<engine::ui::Image>();
    fill->type = engine::ui::ImageType::Filled;
    fill->raycastTarget = false;
    fill->color = {0.3f, 0.9f, 1, 1};
    auto* number = part("Number", {-62, -18}, {48, 30})->AddComponent<engine::ui::Text>();
    number->raycastTarget = false;
    number->fontSize = 26;
    number->fontStyle = engine::ui::FontStyle::Bold;
    number->alignment = engine::ui::TextAnchor::MiddleCenter;
    static const auto controller =
        OpenClose("PanelShowItem", "PanelShowItemOpen", "PanelShowItemShown", "PanelShowItemClose", 0.3f);
    AddAnimator(bar, controller);
    bar->AddComponent<PanelCloseCall>();
    return bar;
}

/// The bare bones of the shared skeleton under the character's model object (they carry worn models and
/// are what the clips turn); nothing when the model already has them.
void AddBones(engine::World& world, GameObject* hero, const Document& skeleton) {
    engine::Transform* model = hero->transform().Find("Model");
    if (!model || Modules::FindChildByName(hero, "Root")) return;
    if (!skeleton.parsed() || !skeleton.root()["bones"].IsArray()) {
        LogProblems(skeleton);
        engine::LogWarning("power-ups: the skeleton could not be read; worn models stay off the body");
        return;
    }
    for (const Value& b : skeleton.root().List("bones")) {
        std::optional<std::string> name = b.Require<std::string>("name");
        if (!name) continue;
        std::string parentName = b.Get<std::string>("parent", "");
        GameObject* parent =
            parentName.empty() ? model->gameObject() : Modules::FindChildByName(hero, parentName);
        if (!parent) continue;
        GameObject* bone = world.CreateObject(*name, &parent->transform());
        bone->SetLayer(hero->layer());
        bone->transform().SetLocalPosition(b.Get<Vector3>("position", {}));
    }
    LogProblems(skeleton);
}

/// The holder of the board under the feet ("BoardPoint" on the root bone, where the board's placements put
/// it: a holder without a child means no board is ridden) and the spare board on the back, which the
/// character shows while it rides none and has boards in stock; the spare takes the look of the board in use.
void AddBoardPlaces(engine::World& world, GameObject* hero, HeroPowerUps& powerUps) {
    GameObject* root = Modules::FindChildByName(hero, "Root");
    GameObject* chest = Modules::FindChildByName(hero, "Chest");
    if (!root || !chest || Modules::FindChildByName(hero, "BoardPoint")) return;
    GameObject* point = world.CreateObject("BoardPoint", &root->transform());
    point->SetLayer(hero->layer());
    GameObject* spare = world.CreateObject("SpareSkis", &chest->transform());
    spare->SetLayer(hero->layer());
    spare->transform().SetLocalPosition({0, -0.1f, -0.24f});
    spare->transform().SetLocalEulerAngles({-80, 0, 0});
    spare->transform().SetLocalScale({0.8f, 0.8f, 0.8f});
    GameObject* changer = world.CreateObject("ChangeMesh", &spare->transform());
    auto* change = changer->AddComponent<ChangeMeshHoverboard>();
    for (const Ref<GameObject>& tpl : Modules::listSkisUse) {
        const auto* skis = tpl ? tpl->GetComponent<SkisController>() : nullptr;
        engine::Transform* look = skis ? tpl->transform().Find("board_" + skis->idSkis) : nullptr;
        if (look) change->listHoverboard.push_back({skis->idSkis, look->gameObject()});
    }
    spare->SetActive(false);
    powerUps.meshShowSkis = spare;
    powerUps.boneControllSkis = point;
}

}  // namespace

namespace power_ups {

namespace {

/// The placements and the skeleton, read from texts or files.
SetupResult BuildFrom(engine::World& world, const Document& doc, const Document& skeleton,
                      const Document& catalogue, engine::Transform* canvas,
                      const std::vector<GameObject*>& heroes) {
    SetupResult result;
    const Value items = doc.root()["items"];
    if (!doc.parsed() || !items.IsObject()) {
        if (doc.parsed()) items.Expected("an object of items");
        result.error = engine::data::JoinProblems(doc.problems());
        engine::LogError("power-ups: ", result.error);
    }
    // -- the worn models
    auto makeItem = [&](const std::string& name, const Value& item, const std::string* model) {
        GameObject* tpl = world.CreateTemplate("Item" + name);
        auto* add = tpl->AddComponent<ItemAddHero>();
        if (item.IsObject()) {
            for (const Value& r : item.List("setupItem")) {
                SetupItemBody record;
                std::optional<std::string> codeBody = r.Require<std::string>("codeBody");
                std::optional<std::string> bone = r.Require<std::string>("nameBoneAdd");
                const size_t before = doc.problems().size();
                record.localPoint = r.Get("localPoint", record.localPoint);
                record.localAngle = r.Get("localAngle", record.localAngle);
                record.localScale = r.Get("localScale", record.localScale);
                if (!codeBody || !bone || doc.problems().size() != before) {
                    engine::LogWarning("power-ups: a malformed placement of ", name, " is skipped");
                    continue;
                }
                record.codeBody = *codeBody;
                record.nameBoneAdd = *bone;
                add->setupItem.push_back(record);
            }
            if (model)
                world.CreateObject(*model, &tpl->transform());
            else if (auto named = item["model"].As<std::string>(false))
                world.CreateObject(*named, &tpl->transform());
        }
        ++result.templates;
        return tpl;
    };
    struct Slot {
        const char* name;
        Ref<GameObject>* link;
    };
    const Slot slots[] = {{"ShoeLeft", &Modules::itemShoeLeft},
                          {"ShoeRight", &Modules::itemShoeRight},
                          {"Magnet", &Modules::itemMagnet},
                          {"Rocket", &Modules::itemRocket},
                          {"Cable", &Modules::itemCable}};
    for (const Slot& slot : slots) *slot.link = makeItem(slot.name, items[slot.name], nullptr);

    // The pullers: the magnet pulls every coin around, one shoe and the board the coins of their lane.
    auto puller = [](GameObject* tpl, TypeMagnet kind, float radius) {
        auto* m = tpl->AddComponent<MagnetController>();
        m->typeMagnet = kind;
        m->radiusMagnet = radius;
        m->speedMove = 1.5f;
        m->radiusEnd = 0.5f;
    };
    puller(Modules::itemMagnet.get(), TypeMagnet::magnet, 10);
    puller(Modules::itemShoeLeft.get(), TypeMagnet::sneaker, 5);

    // -- the hoverboards of the catalogue: one template each, worn like the other items, with its model
    Modules::listSkisUse.clear();
    for (const Value& b : catalogue.root().List("boards")) {
        std::optional<std::string> id = b.ExpectObject() ? b.Require<std::string>("idSkis") : std::nullopt;
        if (!id) continue;
        const std::string model = "board_" + *id;
        GameObject* tpl = makeItem("Skis" + *id, items["Skis"], &model);
        puller(tpl, TypeMagnet::hoverboard, 5);
        auto* skis = tpl->AddComponent<SkisController>();
        skis->idSkis = *id;
        skis->costSkis = std::round(std::max(0.0f, b.Get("costSkis", skis->costSkis)));
        skis->noteSkis = std::max(0, b.Get("noteSkis", 0));
        skis->iconSale = b.Get("iconSale", std::string());
        Modules::listSkisUse.emplace_back(tpl);
    }
    if (Modules::listSkisUse.empty()) {
        // Without a catalogue the one board of the placements is used.
        GameObject* tpl = makeItem("Skis", items["Skis"], nullptr);
        puller(tpl, TypeMagnet::hoverboard, 5);
        tpl->AddComponent<SkisController>();
        Modules::listSkisUse.emplace_back(tpl);
    }
    for (const Problem& p : catalogue.problems()) engine::LogWarning("catalogue: ", p.Text());

    // -- the timer bars and the bonus road's backdrop
    Modules::panelShowEatItemsLeft = MakeBarTemplate(world, "PanelShowEatItemsLeft");
    Modules::panelShowEatItemsRight = MakeBarTemplate(world, "PanelShowEatItemsRight");
    if (canvas) {
        engine::ui::RectTransform* rt = engine::ui::CreateUiObject(world, "PanelBGEffectBonus", canvas);
        rt->StretchToParent();
        auto* image = rt->gameObject()->AddComponent<engine::ui::Image>();
        image->color = {1, 1, 1, 1};
        image->raycastTarget = false;
        static const auto controller = OpenClose("BGEffectBonusRoad", "BGEffectBonusRoadOpen",
                                                 "BGEffectBonusRoadShow", "BGEffectBonusRoadClose", 0.4f);
        AddAnimator(rt->gameObject(), controller);
        rt->gameObject()->AddComponent<HideWhenClosed>()->hiddenState = "BGEffectBonusRoadHidden";
        rt->gameObject()->SetActive(false);
        Modules::panelBGEffectBonus = rt->gameObject();
    }

    // -- the characters: each wears the board in use (the main page replaces it by the chosen one)
    for (GameObject* hero : heroes) {
        if (!hero) continue;
        auto* controller = hero->GetComponent<HeroController>();
        if (controller) controller->mySkis = Modules::listSkisUse.front();
        auto* powerUps = hero->GetComponent<HeroPowerUps>();
        if (!powerUps) powerUps = hero->AddComponent<HeroPowerUps>();
        if (const Value bodies = doc.root()["bodies"]; controller && bodies.IsObject()) {
            const std::string model = "hero_" + controller->idHero;
            for (const std::string& code : bodies.Keys())
                if (bodies[code].IsString() && bodies[code].As<std::string>() == model)
                    powerUps->codeBody = code;
        }
        AddBones(world, hero, skeleton);
        AddBoardPlaces(world, hero, *powerUps);
    }
    if (result.error.empty()) LogProblems(doc);
    return result;
}

}  // namespace

SetupResult Build(engine::World& world, std::string_view json, std::string_view skeletonJson,
                  std::string_view catalogueJson, engine::Transform* canvas,
                  const std::vector<GameObject*>& heroes) {
    return BuildFrom(world, Document::Parse(json, "item placements"),
                     Document::Parse(skeletonJson, "skeleton"), Document::Parse(catalogueJson, "catalogue"),
                     canvas, heroes);
}

SetupResult Load(engine::World& world, const std::filesystem::path& contentRoot, engine::Transform* canvas,
                 const std::vector<GameObject*>& heroes) {
    engine::data::Limits limits;
    limits.maxBytes = kMaxFileBytes;
    const std::filesystem::path dir = contentRoot / "characters";
    return BuildFrom(world, Document::Load(dir / "item_bodies.json", "characters/item_bodies.json", limits),
                     Document::Load(dir / "skeleton.json", "characters/skeleton.json", limits),
                     Document::Load(dir / "catalogue.json", "characters/catalogue.json", limits), canvas,
                     heroes);
}

}  // namespace power_ups
