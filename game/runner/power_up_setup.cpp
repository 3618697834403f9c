#include "game/runner/power_up_setup.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_powerups.h"
#include "game/runner/magnet_controller.h"
#include "game/runner/panel_show_use_item.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/ui/ui.h"

using engine::GameObject;
using engine::Vector3;
using Json = nlohmann::json;

namespace {

constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

bool ReadVector(const Json& j, const char* key, Vector3& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array() || it->size() != 3) return false;
    for (const Json& v : *it)
        if (!v.is_number()) return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
    return true;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileBytes) return {};
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
void AddBones(engine::World& world, GameObject* hero, std::string_view skeletonJson) {
    engine::Transform* model = hero->transform().Find("Model");
    if (!model || Modules::FindChildByName(hero, "Root")) return;
    Json doc = Json::parse(skeletonJson.begin(), skeletonJson.end(), nullptr, false);
    if (doc.is_discarded() || !doc.contains("bones") || !doc["bones"].is_array()) {
        engine::LogWarning("power-ups: the skeleton could not be read; worn models stay off the body");
        return;
    }
    for (const Json& b : doc["bones"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) continue;
        std::string parentName = b.value("parent", std::string());
        GameObject* parent =
            parentName.empty() ? model->gameObject() : Modules::FindChildByName(hero, parentName);
        if (!parent) continue;
        GameObject* bone = world.CreateObject(b["name"].get<std::string>(), &parent->transform());
        bone->SetLayer(hero->layer());
        Vector3 at{};
        ReadVector(b, "position", at);
        bone->transform().SetLocalPosition(at);
    }
}

}  // namespace

namespace power_ups {

SetupResult Build(engine::World& world, std::string_view json, std::string_view skeletonJson,
                  engine::Transform* canvas, GameObject* hero) {
    SetupResult result;
    Json doc = Json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("items") || !doc["items"].is_object()) {
        result.error = "item placements: not a JSON object with items";
        engine::LogError("power-ups: ", result.error);
        doc = Json::object({{"items", Json::object()}});
    }
    // -- the worn models
    struct Slot {
        const char* name;
        Ref<GameObject>* link;
    };
    Ref<GameObject> skis;
    const Slot slots[] = {{"ShoeLeft", &Modules::itemShoeLeft}, {"ShoeRight", &Modules::itemShoeRight},
                          {"Magnet", &Modules::itemMagnet},     {"Rocket", &Modules::itemRocket},
                          {"Cable", &Modules::itemCable},       {"Skis", &skis}};
    for (const Slot& slot : slots) {
        GameObject* tpl = world.CreateTemplate(std::string("Item") + slot.name);
        auto* add = tpl->AddComponent<ItemAddHero>();
        const Json& item = doc["items"].contains(slot.name) ? doc["items"][slot.name] : Json();
        if (item.is_object() && item.contains("setupItem") && item["setupItem"].is_array()) {
            for (const Json& r : item["setupItem"]) {
                SetupItemBody record;
                if (!r.is_object() || !r.value("codeBody", Json()).is_string() ||
                    !r.value("nameBoneAdd", Json()).is_string() ||
                    !ReadVector(r, "localPoint", record.localPoint) ||
                    !ReadVector(r, "localAngle", record.localAngle) ||
                    !ReadVector(r, "localScale", record.localScale)) {
                    engine::LogWarning("power-ups: a malformed placement of ", slot.name, " is skipped");
                    continue;
                }
                record.codeBody = r["codeBody"].get<std::string>();
                record.nameBoneAdd = r["nameBoneAdd"].get<std::string>();
                add->setupItem.push_back(record);
            }
            if (item.value("model", Json()).is_string())
                world.CreateObject(item["model"].get<std::string>(), &tpl->transform());
        }
        *slot.link = tpl;
        ++result.templates;
    }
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
    puller(skis.get(), TypeMagnet::hoverboard, 5);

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

    // -- the character
    if (hero) {
        auto* controller = hero->GetComponent<HeroController>();
        if (controller) controller->mySkis = skis;
        auto* powerUps = hero->GetComponent<HeroPowerUps>();
        if (!powerUps) powerUps = hero->AddComponent<HeroPowerUps>();
        if (controller && doc.contains("bodies") && doc["bodies"].is_object()) {
            const std::string model = "hero_" + controller->idHero;
            for (auto it = doc["bodies"].begin(); it != doc["bodies"].end(); ++it)
                if (it->is_string() && it->get<std::string>() == model) powerUps->codeBody = it.key();
        }
        AddBones(world, hero, skeletonJson);
    }
    return result;
}

SetupResult Load(engine::World& world, const std::filesystem::path& contentRoot, engine::Transform* canvas,
                 GameObject* hero) {
    const std::string json = ReadFile(contentRoot / "characters" / "item_bodies.json");
    const std::string skeleton = ReadFile(contentRoot / "characters" / "skeleton.json");
    return Build(world, json, skeleton, canvas, hero);
}

}  // namespace power_ups
