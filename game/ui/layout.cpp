#include "game/ui/layout.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "game/core/gradient.h"
#include "game/localization/all_languages.h"
#include "game/ui/language_ui.h"
#include "game/ui/menu_widgets.h"
#include "game/ui/message_setting.h"
#include "game/ui/run_dialogs.h"
#include "game/ui/small_dialogs.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/ui/ui.h"

namespace ui_layout {
namespace {

namespace ui = engine::ui;
using engine::Color;
using engine::Component;
using engine::GameObject;
using engine::MethodTable;
using engine::Vector2;
using engine::Vector3;
using engine::data::Document;
using engine::data::Value;

constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

// ------------------------------------------------------------------------------------------ animators

std::shared_ptr<engine::AnimationClip> ScaleClip(const std::string& name, float from, float to, float length,
                                                 const char* endEvent, float eventTime) {
    auto clip = std::make_shared<engine::AnimationClip>(name);
    clip->AddCurve("", "scale", engine::AnimationCurve({{0, from}, {length, to}}));
    if (endEvent) clip->AddEvent(eventTime, endEvent);
    clip->SetLength(length);
    return clip;
}

engine::AnimatorTransition Trigger(int destination, int parameter, bool toSelf) {
    engine::AnimatorTransition t;
    t.destination = destination;
    t.conditions.push_back({parameter, engine::ConditionMode::If, 0});
    t.canTransitionToSelf = toSelf;
    return t;
}

/// Dialogs: "TriOpen" grows the box in (its sound with PlayAudioShow), "TriClose" shrinks it and ends with
/// DeactiveBox. Real time, so
/// that the pause dialog opens and closes while the run stands still.
std::shared_ptr<const engine::AnimatorController> DialogController() {
    auto c = std::make_shared<engine::AnimatorController>();
    c->name = "Dialog";
    c->unscaledTime = true;
    c->parameters = {{"TriOpen", engine::AnimatorParameterType::Trigger, 0},
                     {"TriClose", engine::AnimatorParameterType::Trigger, 0}};
    engine::AnimatorStateDef hidden{"Hidden", nullptr, 1, -1, false, false, {}, {}};
    engine::AnimatorStateDef open{
        "Open", ScaleClip("DialogOpen", 0.85f, 1, 0.15f, "PlayAudioShow", 0), 1, -1, false, false, {}, {}};
    engine::AnimatorTransition shown;
    shown.destination = 2;
    shown.hasExitTime = true;
    shown.exitTime = 1;
    open.transitions.push_back(shown);
    engine::AnimatorStateDef idle{"Shown", nullptr, 1, -1, false, false, {}, {}};
    engine::AnimatorStateDef close{
        "Close", ScaleClip("DialogClose", 1, 0.85f, 0.12f, "DeactiveBox", 0.12f), 1, -1, false, false, {},
        {}};
    c->states = {hidden, open, idle, close};
    c->anyStateTransitions = {Trigger(1, 0, true), Trigger(3, 1, false)};
    return c;
}

/// Banners show for two seconds and hide themselves; their named states all do the same. The race's result
/// text stays instead ("TextEffectWinLoseStay"): it is part of the result screen until that closes.
std::shared_ptr<const engine::AnimatorController> BannerController() {
    auto c = std::make_shared<engine::AnimatorController>();
    c->name = "Banner";
    auto clip = ScaleClip("BannerShow", 1.1f, 1, 2, "DeactiveBox", 2);
    for (const char* name : {"BannerRun", "TextEffectBonusRoadRun", "TextEffectWinLoseRun"})
        c->states.push_back({name, clip, 1, -1, false, false, {}, {}});
    c->states.push_back({"TextEffectWinLoseStay",
                         ScaleClip("BannerStay", 1.1f, 1, 0.3f, nullptr, 0),
                         1,
                         -1,
                         false,
                         false,
                         {},
                         {}});
    return c;
}

/// The count-down number: a pulse a second, in real time, each ending with UpdateValueCount.
std::shared_ptr<const engine::AnimatorController> CountController() {
    auto c = std::make_shared<engine::AnimatorController>();
    c->name = "CountNumber";
    c->unscaledTime = true;
    auto clip = ScaleClip("CountNumberStep", 1.4f, 1, 1, "UpdateValueCount", 0.98f);
    clip->SetWrapMode(engine::WrapMode::Loop);
    c->states.push_back({"Count", clip, 1, -1, true, true, {}, {}});
    return c;
}

/// The controllers layouts name, made once.
std::shared_ptr<const engine::AnimatorController> BuiltInController(std::string_view name) {
    static const std::pair<std::string_view, std::shared_ptr<const engine::AnimatorController>>
        controllers[] = {{"Dialog", DialogController()},
                         {"Banner", BannerController()},
                         {"CountNumber", CountController()},
                         {"Panel", RunEffectPanel::Controller()}};
    for (const auto& [n, c] : controllers)
        if (n == name) return c;
    return nullptr;
}

// ------------------------------------------------------------------------------------------ definitions

struct NodeDef;

/// A call by name that a button or a touch area makes.
struct HandlerDef {
    NodeDef* node = nullptr;  // the object whose component calls
    size_t component = 0;     // index of that component on it
    std::string method;
    std::string target;
    bool pending = false;
    Value where;
    std::function<void(Component&, GameObject*, const std::string&)> bind;
    // resolved before building: one of the two
    NodeDef* targetNode = nullptr;
    GameObject* targetObject = nullptr;
};

struct ComponentDef {
    std::string type;
    std::string textKey;  // a Text given by key: the key and its font ('A', 'B' or 0 for none)
    char textFont = 0;
    const MethodTable* methods = nullptr;
    std::function<Component*(GameObject&)> add;
};

struct RectDef {
    bool stretch = false;
    std::optional<Vector2> anchorMin, anchorMax, pivot, position, size;
    std::optional<Vector3> scale;
    std::optional<float> rotation;
};

struct NodeDef {
    std::string name;
    std::string path;  // "Root/Child"
    bool active = true, isTemplate = false, plain = false, canvas = false;
    RectDef rect;
    std::vector<ComponentDef> components;
    std::vector<std::unique_ptr<NodeDef>> children;
    NodeDef* parent = nullptr;
    // built
    GameObject* built = nullptr;
    std::vector<Component*> builtComponents;
};

template <class T>
const MethodTable& MethodsOf() {
    return T().Methods();
}

struct Reader;

/// A component type a layout may name, with the reading of its fields.
struct Kind {
    std::string_view name;
    const MethodTable& (*methods)();
    void (*read)(const Value& v, Reader& r, ComponentDef& out);
};

/// A component's link to an object of its own subtree, by a path down from its object ("Viewport/Content").
struct LinkDef {
    NodeDef* node = nullptr;
    size_t component = 0;
    std::string path;
    Value where;
    std::function<void(Component&, GameObject&)> bind;
    NodeDef* target = nullptr;  // resolved before building
};

struct Reader {
    const BuildOptions& options;
    std::filesystem::path iconDir;
    std::vector<std::unique_ptr<HandlerDef>> handlers;
    std::vector<std::unique_ptr<LinkDef>> links;
    NodeDef* node = nullptr;  // the object being read
};

// ------------------------------------------------------------------------------------------------ fields

std::optional<Color> ColorOf(const Value& v) {
    if (v.IsString()) {
        std::optional<Color> c = ui::ParseColorValue(*v.As<std::string>());
        if (!c) v.Expected("a colour (#RRGGBB, #RRGGBBAA, a colour name or [r, g, b, a])");
        return c;
    }
    return v.As<Color>();
}

Color GetColor(const Value& v, std::string_view key, Color fallback) {
    if (!v.Has(key)) return fallback;
    return ColorOf(v[key]).value_or(fallback);
}

template <class E>
E GetEnum(const Value& v, std::string_view key, E fallback,
          std::initializer_list<std::pair<std::string_view, E>> names) {
    if (!v.Has(key)) return fallback;
    std::optional<std::string> name = v[key].As<std::string>();
    if (!name) return fallback;
    std::string expected = "one of";
    for (const auto& [n, e] : names) {
        if (n == *name) return e;
        expected += (expected.size() > 6 ? ", " : " ") + std::string(n);
    }
    v[key].Expected(expected);
    return fallback;
}

/// A corner, edge middle or the centre of a rect by name ("UpperLeft" … "LowerRight").
ui::TextAnchor GetAnchor(const Value& v, std::string_view key, ui::TextAnchor fallback) {
    return GetEnum(v, key, fallback,
                   {{"UpperLeft", ui::TextAnchor::UpperLeft},
                    {"UpperCenter", ui::TextAnchor::UpperCenter},
                    {"UpperRight", ui::TextAnchor::UpperRight},
                    {"MiddleLeft", ui::TextAnchor::MiddleLeft},
                    {"MiddleCenter", ui::TextAnchor::MiddleCenter},
                    {"MiddleRight", ui::TextAnchor::MiddleRight},
                    {"LowerLeft", ui::TextAnchor::LowerLeft},
                    {"LowerCenter", ui::TextAnchor::LowerCenter},
                    {"LowerRight", ui::TextAnchor::LowerRight}});
}

/// Reads the handler under `key`: {"target": …, "method": …, "pending": false}.
void ReadHandler(const Value& v, std::string_view key, Reader& r, size_t component,
                 std::function<void(Component&, GameObject*, const std::string&)> bind) {
    const Value h = v[key];
    if (!h.exists() || !h.OnlyKeys({"target", "method", "pending"})) return;
    auto def = std::make_unique<HandlerDef>();
    def->node = r.node;
    def->component = component;
    def->method = h.Require<std::string>("method").value_or("");
    def->target = h.Require<std::string>("target").value_or("");
    for (const char* field : {"method", "target"})
        if (h[field].IsString() && h[field].As<std::string>()->empty()) h[field].Expected("a name");
    def->pending = h.Get("pending", false);
    def->where = h;
    def->bind = std::move(bind);
    if (!def->method.empty() && !def->target.empty()) r.handlers.push_back(std::move(def));
}

// ---------------------------------------------------------------------------------------- the kinds

void ReadImage(const Value& v, Reader& r, ComponentDef& out) {
    v.OnlyKeys({"type", "color", "raycast", "sprite", "imageType", "fillMethod", "fillOrigin",
                "fillClockwise", "fillAmount", "pixelsPerUnit"});
    const Color color = GetColor(v, "color", Color::White());
    const bool raycast = v.Get("raycast", true);
    std::string sprite = v.Get<std::string>("sprite", "");
    if (!sprite.empty()) {
        std::error_code ec;
        const bool safe = sprite.find('/') == std::string::npos && sprite.find('\\') == std::string::npos &&
                          sprite.find("..") == std::string::npos;
        if (!safe || !std::filesystem::is_regular_file(r.iconDir / (sprite + ".svg"), ec)) {
            v["sprite"].Expected("the name of an icon of content/icons");
            sprite.clear();
        }
    }
    const auto type = GetEnum(v, "imageType", ui::ImageType::Simple,
                              {{"Simple", ui::ImageType::Simple},
                               {"Sliced", ui::ImageType::Sliced},
                               {"Filled", ui::ImageType::Filled}});
    const auto method = GetEnum(v, "fillMethod", ui::FillMethod::Radial360,
                                {{"Horizontal", ui::FillMethod::Horizontal},
                                 {"Vertical", ui::FillMethod::Vertical},
                                 {"Radial90", ui::FillMethod::Radial90},
                                 {"Radial180", ui::FillMethod::Radial180},
                                 {"Radial360", ui::FillMethod::Radial360}});
    const int origin = v.Get("fillOrigin", 0);
    if (origin < 0 || origin > 3) v["fillOrigin"].Expected("0, 1, 2 or 3");
    const bool clockwise = v.Get("fillClockwise", true);
    const float amount = v.Get("fillAmount", 1.0f);
    if (amount < 0 || amount > 1) v["fillAmount"].Expected("a number from 0 to 1");
    const float pixelsPerUnit = v.Get("pixelsPerUnit", 1.0f);
    out.add = [=](GameObject& o) {
        auto* image = o.AddComponent<ui::Image>();
        image->color = color;
        image->raycastTarget = raycast;
        if (!sprite.empty()) image->sprite.name = sprite;
        image->type = type;
        image->fillMethod = method;
        image->fillOrigin = origin;
        image->fillClockwise = clockwise;
        image->pixelsPerUnit = pixelsPerUnit;
        if (amount != 1) image->SetFillAmount(amount);
        return image;
    };
}

void ReadText(const Value& v, Reader& r, ComponentDef& out) {
    v.OnlyKeys({"type", "text", "key", "font", "size", "style", "align", "color", "raycast", "richText",
                "lineSpacing", "horizontalOverflow", "verticalOverflow", "alignByDirection", "minSize"});
    std::string text = v.Get<std::string>("text", "");
    if (v.Has("key")) {
        std::optional<std::string> key = v["key"].As<std::string>();
        if (key && v.Has("text")) v.Fail("has both a text and a key");
        if (key) {
            if (const AllLanguages::Texts* texts = AllLanguages::Find(*key))
                text = AllLanguages::Pick(*texts, r.options.indexLanguage);
            else
                v["key"].Expected("a text key of the language files");
        }
    }
    if (v.Has("key")) out.textKey = v["key"].As<std::string>().value_or("");
    std::optional<ui::Font> font;
    if (v.Has("font")) {
        std::optional<std::string> f = v["font"].As<std::string>();
        if (f == "A" || f == "B") out.textFont = (*f)[0];
        if (f == "A")
            font = LanguageFontA(r.options.indexLanguage);
        else if (f == "B")
            font = LanguageFontB(r.options.indexLanguage);
        else if (f)
            v["font"].Expected("A (titles, buttons) or B (body texts)");
    }
    const int size = v.Get("size", 24);
    if (size < 1 || size > 500) v["size"].Expected("a font size from 1 to 500");
    // A text that may be longer in some languages shrinks down to "minSize" to fit its rectangle.
    const int minSize = v.Get("minSize", 0);
    if (v.Has("minSize") && (minSize < 1 || minSize > size))
        v["minSize"].Expected("a font size from 1 to the text's size");
    const auto style = GetEnum(v, "style", ui::FontStyle::Normal,
                               {{"Normal", ui::FontStyle::Normal},
                                {"Bold", ui::FontStyle::Bold},
                                {"Italic", ui::FontStyle::Italic},
                                {"BoldAndItalic", ui::FontStyle::BoldAndItalic}});
    const auto align = GetAnchor(v, "align", ui::TextAnchor::MiddleCenter);
    const Color color = GetColor(v, "color", Color::White());
    const bool raycast = v.Get("raycast", false);
    const bool richText = v.Get("richText", true);
    const float lineSpacing = v.Get("lineSpacing", 1.0f);
    const bool byDirection = v.Get("alignByDirection", true);
    const auto horizontal =
        GetEnum(v, "horizontalOverflow", ui::HorizontalWrapMode::Wrap,
                {{"Wrap", ui::HorizontalWrapMode::Wrap}, {"Overflow", ui::HorizontalWrapMode::Overflow}});
    const auto vertical =
        GetEnum(v, "verticalOverflow", ui::VerticalWrapMode::Truncate,
                {{"Truncate", ui::VerticalWrapMode::Truncate}, {"Overflow", ui::VerticalWrapMode::Overflow}});
    out.add = [=](GameObject& o) {
        auto* t = o.AddComponent<ui::Text>();
        t->raycastTarget = raycast;
        t->fontSize = size;
        if (minSize > 0) {
            t->resizeTextForBestFit = true;
            t->resizeTextMinSize = minSize;
            t->resizeTextMaxSize = size;
        }
        t->fontStyle = style;
        t->alignment = align;
        t->alignByDirection = byDirection;
        t->color = color;
        t->richText = richText;
        t->lineSpacing = lineSpacing;
        t->horizontalOverflow = horizontal;
        t->verticalOverflow = vertical;
        if (font) t->font = *font;
        t->SetText(text);
        return t;
    };
}

void ReadButton(const Value& v, Reader& r, ComponentDef& out) {
    v.OnlyKeys({"type", "onClick", "tint", "main"});
    const bool tint = v.Get("tint", true);
    const bool main = v.Get("main", false);
    ReadHandler(v, "onClick", r, r.node->components.size(),
                [](Component& c, GameObject* t, const std::string& m) {
                    static_cast<ui::Button&>(c).onClick.AddCall(t, m);
                });
    out.add = [=](GameObject& o) {
        auto* button = o.AddComponent<ui::Button>();
        button->mainButton = main;
        // The object's own image shows the pressed and disabled tints.
        if (tint)
            if (auto* image = o.GetComponent<ui::Image>()) button->targetGraphic = image;
        return button;
    };
}

void ReadRawImage(const Value& v, Reader&, ComponentDef& out) {
    v.OnlyKeys({"type", "color", "raycast"});
    const Color color = GetColor(v, "color", Color::White());
    const bool raycast = v.Get("raycast", false);
    out.add = [=](GameObject& o) {
        auto* image = o.AddComponent<ui::RawImage>();
        image->color = color;
        image->raycastTarget = raycast;
        return image;
    };
}

void ReadSlider(const Value& v, Reader& r, ComponentDef& out) {
    v.OnlyKeys({"type", "onValueChanged", "value"});
    const float value = v.Get("value", 0.0f);
    ReadHandler(v, "onValueChanged", r, r.node->components.size(),
                [](Component& c, GameObject* t, const std::string& m) {
                    static_cast<ui::Slider&>(c).onValueChanged.AddCall(t, m);
                });
    out.add = [=](GameObject& o) {
        auto* slider = o.AddComponent<ui::Slider>();
        slider->SetValueWithoutNotify(value);
        return slider;
    };
}

void ReadInputField(const Value& v, Reader&, ComponentDef& out) {
    v.OnlyKeys({"type", "characterLimit"});
    const int limit = v.Get("characterLimit", 0);
    if (limit < 0) v["characterLimit"].Expected("a count of characters, 0 or more");
    out.add = [=](GameObject& o) {
        auto* field = o.AddComponent<ui::InputField>();
        field->characterLimit = std::max(0, limit);
        if (auto* image = o.GetComponent<ui::Image>()) field->targetGraphic = image;
        return field;
    };
}

void ReadEventTrigger(const Value& v, Reader& r, ComponentDef& out) {
    v.OnlyKeys({"type", "onPointerDown", "onPointerUp", "onPointerHold", "onPointerClick"});
    using Event = ui::UiEvent<const ui::PointerEventData&> ui::EventTrigger::*;
    const std::pair<const char*, Event> events[] = {{"onPointerDown", &ui::EventTrigger::onPointerDown},
                                                    {"onPointerUp", &ui::EventTrigger::onPointerUp},
                                                    {"onPointerHold", &ui::EventTrigger::onPointerHold},
                                                    {"onPointerClick", &ui::EventTrigger::onPointerClick}};
    for (const auto& [key, event] : events)
        ReadHandler(v, key, r, r.node->components.size(),
                    [member = event](Component& c, GameObject* t, const std::string& m) {
                        (static_cast<ui::EventTrigger&>(c).*member).AddCall(t, m);
                    });
    out.add = [](GameObject& o) { return o.AddComponent<ui::EventTrigger>(); };
}

void ReadAnimator(const Value& v, Reader& r, ComponentDef& out) {
    v.OnlyKeys({"type", "controller"});
    std::optional<std::string> name = v.Require<std::string>("controller");
    if (!name) return;
    std::shared_ptr<const engine::AnimatorController> controller = BuiltInController(*name);
    if (!controller && r.options.clips) controller = r.options.clips->FindController(*name);
    if (!controller) {
        v["controller"].Expected(
            "an animator controller (Dialog, Banner, CountNumber, Panel or one of content/clips)");
        return;
    }
    out.add = [controller](GameObject& o) {
        auto* animator = o.AddComponent<engine::Animator>();
        if (!animator->SetController(controller))
            engine::LogError("layout: animator ", controller->name, " is invalid");
        return animator;
    };
}

void ReadCanvasGroup(const Value& v, Reader&, ComponentDef& out) {
    v.OnlyKeys({"type", "alpha", "interactable", "blocksRaycasts", "ignoreParentGroups"});
    const float alpha = v.Get("alpha", 1.0f);
    if (alpha < 0 || alpha > 1) v["alpha"].Expected("a number from 0 to 1");
    const bool interactable = v.Get("interactable", true);
    const bool blocks = v.Get("blocksRaycasts", true);
    const bool ignore = v.Get("ignoreParentGroups", false);
    out.add = [=](GameObject& o) {
        auto* group = o.AddComponent<ui::CanvasGroup>();
        group->alpha = alpha;
        group->interactable = interactable;
        group->blocksRaycasts = blocks;
        group->ignoreParentGroups = ignore;
        return group;
    };
}

void ReadGradient(const Value& v, Reader&, ComponentDef& out) {
    v.OnlyKeys({"type", "gradientType", "offset", "startColor", "endColor"});
    const auto type =
        GetEnum(v, "gradientType", Gradient::Type::Vertical,
                {{"Vertical", Gradient::Type::Vertical}, {"Horizontal", Gradient::Type::Horizontal}});
    const float offset = v.Get("offset", 0.0f);
    const Color start = GetColor(v, "startColor", Color::White());
    const Color end = GetColor(v, "endColor", Color::Black());
    out.add = [=](GameObject& o) {
        auto* gradient = o.AddComponent<Gradient>();
        gradient->GradientType = type;
        gradient->Offset = offset;
        gradient->StartColor = ui::Color32::From(start);
        gradient->EndColor = ui::Color32::From(end);
        return gradient;
    };
}

/// Reads the link under `key`: a path from the object down to one of its descendants.
void ReadLink(const Value& v, std::string_view key, Reader& r, size_t component,
              std::function<void(Component&, GameObject&)> bind) {
    std::optional<std::string> path = v[key].As<std::string>(false);
    if (v.Has(key) && (!path || path->empty() || path->front() == '/' || path->back() == '/')) {
        v[key].Expected("a path down from this object to one of its children (\"Viewport/Content\")");
        return;
    }
    if (!path) return;
    auto def = std::make_unique<LinkDef>();
    def->node = r.node;
    def->component = component;
    def->path = *path;
    def->where = v[key];
    def->bind = std::move(bind);
    r.links.push_back(std::move(def));
}

void ReadScrollRect(const Value& v, Reader& r, ComponentDef& out) {
    v.OnlyKeys({"type", "content", "viewport", "horizontal", "vertical", "movementType", "elasticity",
                "inertia", "decelerationRate", "scrollSensitivity", "clip"});
    if (!v.Has("content")) v.Fail("needs 'content', the path of the object it moves");
    const size_t index = r.node->components.size();
    ReadLink(v, "content", r, index, [](Component& c, GameObject& o) {
        static_cast<ui::ScrollRect&>(c).content = o.GetComponent<ui::RectTransform>();
    });
    ReadLink(v, "viewport", r, index, [](Component& c, GameObject& o) {
        static_cast<ui::ScrollRect&>(c).viewport = o.GetComponent<ui::RectTransform>();
    });
    const bool horizontal = v.Get("horizontal", false);
    const bool vertical = v.Get("vertical", true);
    const auto movement = GetEnum(v, "movementType", ui::ScrollRect::MovementType::Elastic,
                                  {{"Unrestricted", ui::ScrollRect::MovementType::Unrestricted},
                                   {"Elastic", ui::ScrollRect::MovementType::Elastic},
                                   {"Clamped", ui::ScrollRect::MovementType::Clamped}});
    const float elasticity = v.Get("elasticity", 0.1f);
    if (elasticity < 0 || elasticity > 10) v["elasticity"].Expected("seconds from 0 to 10");
    const bool inertia = v.Get("inertia", true);
    const float deceleration = v.Get("decelerationRate", 0.135f);
    if (deceleration < 0 || deceleration > 1) v["decelerationRate"].Expected("a number from 0 to 1");
    const float sensitivity = v.Get("scrollSensitivity", 40.0f);
    if (sensitivity < 0 || sensitivity > 1000) v["scrollSensitivity"].Expected("a number from 0 to 1000");
    const bool clip = v.Get("clip", true);
    out.add = [=](GameObject& o) {
        // Its children draw and take presses only inside its rectangle.
        if (clip && !o.GetComponent<ui::RectMask>()) o.AddComponent<ui::RectMask>();
        auto* scroll = o.AddComponent<ui::ScrollRect>();
        scroll->horizontal = horizontal;
        scroll->vertical = vertical;
        scroll->movementType = movement;
        scroll->elasticity = elasticity;
        scroll->inertia = inertia;
        scroll->decelerationRate = deceleration;
        scroll->scrollSensitivity = sensitivity;
        return scroll;
    };
}

void ReadLayoutGroup(const Value& v, Reader&, ComponentDef& out) {
    v.OnlyKeys({"type", "spacing", "padding", "childAlignment", "childControlWidth", "childControlHeight",
                "childForceExpandWidth", "childForceExpandHeight"});
    const bool vertical = *v["type"].As<std::string>() == "VerticalLayoutGroup";
    const float spacing = v.Get("spacing", 0.0f);
    ui::Padding padding;
    if (v.Has("padding")) {
        std::optional<std::vector<float>> p = v["padding"].As<std::vector<float>>();
        if (p && p->size() == 4)
            padding = {(*p)[0], (*p)[1], (*p)[2], (*p)[3]};
        else
            v["padding"].Expected("[left, right, top, bottom]");
    }
    const auto align = GetAnchor(v, "childAlignment", ui::TextAnchor::UpperLeft);
    const bool controlWidth = v.Get("childControlWidth", true);
    const bool controlHeight = v.Get("childControlHeight", true);
    const bool expandWidth = v.Get("childForceExpandWidth", true);
    const bool expandHeight = v.Get("childForceExpandHeight", false);
    out.add = [=](GameObject& o) -> Component* {
        ui::LayoutGroup* group =
            vertical ? static_cast<ui::LayoutGroup*>(o.AddComponent<ui::VerticalLayoutGroup>())
                     : o.AddComponent<ui::HorizontalLayoutGroup>();
        group->spacing = spacing;
        group->padding = padding;
        group->childAlignment = align;
        group->childControlWidth = controlWidth;
        group->childControlHeight = controlHeight;
        group->childForceExpandWidth = expandWidth;
        group->childForceExpandHeight = expandHeight;
        return group;
    };
}

void ReadLayoutElement(const Value& v, Reader&, ComponentDef& out) {
    v.OnlyKeys({"type", "ignoreLayout", "minWidth", "minHeight", "preferredWidth", "preferredHeight",
                "flexibleWidth", "flexibleHeight"});
    const bool ignore = v.Get("ignoreLayout", false);
    float sizes[6];
    const char* keys[6] = {"minWidth",        "minHeight",     "preferredWidth",
                           "preferredHeight", "flexibleWidth", "flexibleHeight"};
    for (int i = 0; i < 6; ++i) {
        sizes[i] = v.Get(keys[i], -1.0f);
        if (v.Has(keys[i]) && !(sizes[i] >= 0 && sizes[i] <= 100000))
            v[keys[i]].Expected("a size from 0 to 100000 (left out: not set)");
    }
    out.add = [=](GameObject& o) {
        auto* e = o.AddComponent<ui::LayoutElement>();
        e->ignoreLayout = ignore;
        e->minWidth = sizes[0], e->minHeight = sizes[1];
        e->preferredWidth = sizes[2], e->preferredHeight = sizes[3];
        e->flexibleWidth = sizes[4], e->flexibleHeight = sizes[5];
        return e;
    };
}

void ReadContentSizeFitter(const Value& v, Reader&, ComponentDef& out) {
    v.OnlyKeys({"type", "horizontalFit", "verticalFit"});
    using Fit = ui::ContentSizeFitter::FitMode;
    const std::initializer_list<std::pair<std::string_view, Fit>> modes = {
        {"Unconstrained", Fit::Unconstrained},
        {"MinSize", Fit::MinSize},
        {"PreferredSize", Fit::PreferredSize}};
    const Fit horizontal = GetEnum(v, "horizontalFit", Fit::Unconstrained, modes);
    const Fit vertical = GetEnum(v, "verticalFit", Fit::PreferredSize, modes);
    out.add = [=](GameObject& o) {
        auto* fitter = o.AddComponent<ui::ContentSizeFitter>();
        fitter->horizontalFit = horizontal;
        fitter->verticalFit = vertical;
        return fitter;
    };
}

/// A game behaviour added by name; its links are set by the code that loads the layout.
template <class T>
void ReadBehaviour(const Value& v, Reader&, ComponentDef& out) {
    v.OnlyKeys({"type"});
    out.add = [](GameObject& o) { return o.AddComponent<T>(); };
}

const Kind kKinds[] = {
    {"Image", &MethodsOf<ui::Image>, &ReadImage},
    {"Text", &MethodsOf<ui::Text>, &ReadText},
    {"RawImage", &MethodsOf<ui::RawImage>, &ReadRawImage},
    {"Button", &MethodsOf<ui::Button>, &ReadButton},
    {"EventTrigger", &MethodsOf<ui::EventTrigger>, &ReadEventTrigger},
    {"Animator", &MethodsOf<engine::Animator>, &ReadAnimator},
    {"CanvasGroup", &MethodsOf<ui::CanvasGroup>, &ReadCanvasGroup},
    {"Gradient", &MethodsOf<Gradient>, &ReadGradient},
    {"Slider", &MethodsOf<ui::Slider>, &ReadSlider},
    {"InputField", &MethodsOf<ui::InputField>, &ReadInputField},
    {"ScrollRect", &MethodsOf<ui::ScrollRect>, &ReadScrollRect},
    {"RectMask", &MethodsOf<ui::RectMask>, &ReadBehaviour<ui::RectMask>},
    {"VerticalLayoutGroup", &MethodsOf<ui::VerticalLayoutGroup>, &ReadLayoutGroup},
    {"HorizontalLayoutGroup", &MethodsOf<ui::HorizontalLayoutGroup>, &ReadLayoutGroup},
    {"LayoutElement", &MethodsOf<ui::LayoutElement>, &ReadLayoutElement},
    {"ContentSizeFitter", &MethodsOf<ui::ContentSizeFitter>, &ReadContentSizeFitter},
    {"DialogBox", &MethodsOf<DialogBox>, &ReadBehaviour<DialogBox>},
    {"DeactiveMessageBox", &MethodsOf<DeactiveMessageBox>, &ReadBehaviour<DeactiveMessageBox>},
    {"DisableMe", &MethodsOf<DisableMe>, &ReadBehaviour<DisableMe>},
    {"RunEffectPanel", &MethodsOf<RunEffectPanel>, &ReadBehaviour<RunEffectPanel>},
    {"MirrorRightToLeft", &MethodsOf<MirrorRightToLeft>, &ReadBehaviour<MirrorRightToLeft>},
    {"MessageSetting", &MethodsOf<MessageSetting>, &ReadBehaviour<MessageSetting>},
    {"MessageListLanguage", &MethodsOf<MessageListLanguage>, &ReadBehaviour<MessageListLanguage>},
    {"ButtonLanguage", &MethodsOf<ButtonLanguage>, &ReadBehaviour<ButtonLanguage>},
    {"MessageRate", &MethodsOf<MessageRate>, &ReadBehaviour<MessageRate>},
    {"MessagePauseGame", &MethodsOf<MessagePauseGame>, &ReadBehaviour<MessagePauseGame>},
    {"MessageTimeCount", &MethodsOf<MessageTimeCount>, &ReadBehaviour<MessageTimeCount>},
    {"UpdateCountTime", &MethodsOf<UpdateCountTime>, &ReadBehaviour<UpdateCountTime>},
    {"MessageSaveMe", &MethodsOf<MessageSaveMe>, &ReadBehaviour<MessageSaveMe>},
    {"MessageBuyKeys", &MethodsOf<MessageBuyKeys>, &ReadBehaviour<MessageBuyKeys>},
    {"MessageBonusFirst", &MethodsOf<MessageBonusFirst>, &ReadBehaviour<MessageBonusFirst>},
    {"PageBackToMain", &MethodsOf<PageBackToMain>, &ReadBehaviour<PageBackToMain>},
    {"StandInPage", &MethodsOf<StandInPage>, &ReadBehaviour<StandInPage>},
    {"EffectUpScore", &MethodsOf<EffectUpScore>, &ReadBehaviour<EffectUpScore>},
};

std::string KindNames() {
    std::string names;
    for (const Kind& k : kKinds) names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names;
}

// ----------------------------------------------------------------------------------------------- objects

void ReadRect(const Value& v, RectDef& rect) {
    if (!v.OnlyKeys({"stretch", "anchorMin", "anchorMax", "pivot", "position", "size", "scale", "rotation"}))
        return;
    rect.stretch = v.Get("stretch", false);
    auto vec2 = [&](const char* key, std::optional<Vector2>& out) {
        if (v.Has(key)) out = v[key].As<Vector2>();
    };
    vec2("anchorMin", rect.anchorMin);
    vec2("anchorMax", rect.anchorMax);
    vec2("pivot", rect.pivot);
    vec2("position", rect.position);
    vec2("size", rect.size);
    if (rect.stretch && (rect.anchorMin || rect.anchorMax)) v.Fail("has both stretch and anchors");
    if (v.Has("scale")) rect.scale = v["scale"].As<Vector3>();
    if (v.Has("rotation")) rect.rotation = v["rotation"].As<float>();
}

std::unique_ptr<NodeDef> ReadNode(Value v, NodeDef* parent, bool top, Reader& r) {
    auto node = std::make_unique<NodeDef>();
    node->parent = parent;
    std::optional<std::string> name = v.IsObject() ? v.Require<std::string>("name") : std::nullopt;
    if (name && (name->empty() || name->find('/') != std::string::npos)) {
        v["name"].Expected("a name without '/'");
        name.reset();
    }
    node->name = name.value_or("?");
    node->path = parent ? parent->path + "/" + node->name : node->name;
    if (name) v = v.WithPath(node->path);
    if (!v.OnlyKeys({"name", "active", "template", "plain", "canvas", "rect", "components", "children"}))
        return node;
    node->active = v.Get("active", true);
    node->isTemplate = v.Get("template", false);
    node->plain = v.Get("plain", false);
    node->canvas = v.Get("canvas", false);
    if (node->isTemplate && !top)
        v["template"].Fail("only an object at the top of a layout can be a template");
    if (node->isTemplate && node->canvas) v.Fail("a template cannot be a canvas");
    if (node->plain && node->canvas) v.Fail("is both plain and a canvas");
    if (v.Has("rect")) {
        if (node->plain)
            v["rect"].Fail("a plain object has no rect transform");
        else
            ReadRect(v["rect"], node->rect);
    }
    for (Value c : v.List("components")) {
        if (!c.ExpectObject()) continue;
        std::optional<std::string> type = c.Require<std::string>("type");
        if (!type) continue;
        c = c.Labelled(*type);
        const Kind* kind = nullptr;
        for (const Kind& k : kKinds)
            if (k.name == *type) kind = &k;
        const ExtraBehaviour* extra = nullptr;
        if (!kind)
            for (const ExtraBehaviour& b : r.options.behaviours)
                if (b.name == *type && b.methods && b.add) extra = &b;
        if (extra) {
            c.OnlyKeys({"type"});
            ComponentDef def;
            def.type = *type;
            def.methods = extra->methods;
            def.add = extra->add;
            node->components.push_back(std::move(def));
            continue;
        }
        if (!kind) {
            c["type"].Expected("a component type (" + KindNames() + ")");
            continue;
        }
        if (node->plain && kind->name != "PageBackToMain" && kind->name != "Animator")
            c.Fail("a plain object cannot carry UI components");
        ComponentDef def;
        def.type = *type;
        def.methods = &kind->methods();
        NodeDef* outer = r.node;
        r.node = node.get();
        kind->read(c, r, def);
        r.node = outer;
        if (def.add) node->components.push_back(std::move(def));
    }
    for (const Value& c : v.List("children")) {
        std::unique_ptr<NodeDef> child = ReadNode(c, node.get(), false, r);
        for (const auto& sibling : node->children)
            if (sibling->name == child->name) c.Fail("a second object named '" + child->name + "' here");
        node->children.push_back(std::move(child));
    }
    return node;
}

bool Answers(const MethodTable& methods, const std::string& method) {
    return methods.IndexOf(method) >= 0;
}

/// Finds each handler's target (an object of the game, an ancestor, or a path from one) and checks that
/// something there answers its method.
void ResolveHandlers(Reader& r) {
    for (auto& h : r.handlers) {
        const std::string first = h->target.substr(0, h->target.find('/'));
        bool answered = false;
        if (first == h->target) {
            for (const auto& [name, object] : r.options.targets)
                if (name == first && object) {
                    h->targetObject = object;
                    for (const auto& c : object->components())
                        answered = answered || Answers(c->Methods(), h->method);
                }
        }
        if (!h->targetObject) {
            NodeDef* node = h->node;
            while (node && node->name != first) node = node->parent;
            size_t at = first.size();
            while (node && at < h->target.size()) {
                size_t next = h->target.find('/', at + 1);
                std::string part =
                    h->target.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
                NodeDef* child = nullptr;
                for (const auto& c : node->children)
                    if (c->name == part) child = c.get();
                node = child;
                at = next == std::string::npos ? h->target.size() : next;
            }
            if (!node) {
                std::string given;
                for (const auto& [name, object] : r.options.targets)
                    given += (given.empty() ? "" : ", ") + name;
                h->where["target"].Expected("the name of an ancestor, a path from one" +
                                            (given.empty() ? std::string() : " or one of " + given));
                continue;
            }
            h->targetNode = node;
            for (const ComponentDef& c : node->components)
                answered = answered || Answers(*c.methods, h->method);
        }
        if (!answered && !h->pending)
            h->where["method"].Fail("nothing on '" + h->target + "' answers '" + h->method + "'");
    }
}

/// Finds each link's object down from the object of its component.
void ResolveLinks(Reader& r) {
    for (auto& link : r.links) {
        NodeDef* node = link->node;
        for (size_t at = 0; node && at <= link->path.size();) {
            const size_t next = std::min(link->path.find('/', at), link->path.size());
            const std::string part = link->path.substr(at, next - at);
            NodeDef* child = nullptr;
            for (const auto& c : node->children)
                if (c->name == part) child = c.get();
            node = child;
            at = next + 1;
        }
        if (!node || node->plain)
            link->where.Expected("the path of an object with a rect transform under '" + link->node->name +
                                 "'");
        link->target = node;
    }
}

// ------------------------------------------------------------------------------------------------ build

GameObject* BuildNode(engine::World& world, NodeDef& node, engine::Transform* parent, bool top) {
    GameObject* o = nullptr;
    if (node.isTemplate) {
        o = world.CreateTemplate(node.name);
        if (!node.plain) o->AddComponent<ui::RectTransform>();
    } else if (node.canvas) {
        ui::Canvas* canvas = ui::CreateCanvas(world, node.name);
        // The whole reference screen stays visible in a window of any shape.
        canvas->screenMatchMode = ui::ScreenMatchMode::Expand;
        o = canvas->gameObject();
        if (parent) o->transform().SetParent(parent, false);
    } else if (node.plain) {
        o = world.CreateObject(node.name, parent);
    } else {
        o = ui::CreateUiObject(world, node.name, parent)->gameObject();
    }
    node.built = o;
    // Roots wait switched off until the whole tree is built; others take their flag at once.
    if (!node.isTemplate && (top || !node.active)) o->SetActive(false);
    if (auto* rt = o->GetComponent<ui::RectTransform>()) {
        const RectDef& r = node.rect;
        if (r.stretch) rt->StretchToParent();
        if (r.anchorMin || r.anchorMax)
            rt->SetAnchors(r.anchorMin.value_or(rt->anchorMin()), r.anchorMax.value_or(rt->anchorMax()));
        if (r.pivot) rt->SetPivot(*r.pivot);
        if (r.position) rt->SetAnchoredPosition(*r.position);
        if (r.size) rt->SetSizeDelta(*r.size);
        if (r.scale) o->transform().SetLocalScale(*r.scale);
        if (r.rotation) o->transform().SetLocalEulerAngles({0, 0, *r.rotation});
    }
    for (const ComponentDef& c : node.components) node.builtComponents.push_back(c.add(*o));
    for (auto& child : node.children) BuildNode(world, *child, &o->transform(), false);
    return o;
}

void CollectKeyedTexts(const NodeDef& node, std::vector<KeyedText>& out) {
    for (size_t i = 0; i < node.components.size(); ++i)
        if (!node.components[i].textKey.empty())
            out.push_back({static_cast<ui::Text*>(node.builtComponents[i]), node.components[i].textKey,
                           node.components[i].textFont});
    for (const auto& child : node.children) CollectKeyedTexts(*child, out);
}

Layout Build(engine::World& world, Document& doc, engine::Transform* parent, const BuildOptions& options) {
    Layout layout;
    layout.file = doc.file();
    BuildOptions opts = options;
    if (opts.contentRoot.empty()) opts.contentRoot = localization::FindContentRoot();
    Reader r{opts, opts.contentRoot / "icons", {}, {}, nullptr};
    std::vector<std::unique_ptr<NodeDef>> roots;
    if (doc.parsed() && doc.root().OnlyKeys({"objects"})) {
        for (const Value& v : doc.root().List("objects")) {
            std::unique_ptr<NodeDef> node = ReadNode(v, nullptr, true, r);
            for (const auto& other : roots)
                if (other->name == node->name)
                    v.Fail("a second object named '" + node->name + "' at the top");
            roots.push_back(std::move(node));
        }
        if (roots.empty()) doc.root().Fail("needs objects");
        ResolveHandlers(r);
        ResolveLinks(r);
    }
    layout.problems = doc.TakeProblems();
    if (!layout.problems.empty()) return layout;

    for (auto& node : roots) layout.roots.push_back(BuildNode(world, *node, parent, true));
    for (const auto& h : r.handlers) {
        GameObject* target = h->targetObject ? h->targetObject : h->targetNode->built;
        h->bind(*h->node->builtComponents[h->component], target, h->method);
    }
    for (const auto& link : r.links)
        link->bind(*link->node->builtComponents[link->component], *link->target->built);
    for (const auto& node : roots) CollectKeyedTexts(*node, layout.keyedTexts);
    for (auto& node : roots)
        if (!node->isTemplate && node->active) node->built->SetActive(true);
    return layout;
}

}  // namespace

GameObject* Layout::Find(std::string_view path) {
    // A layout that could not be built has said so once already.
    if (roots.empty() && !problems.empty()) return nullptr;
    const std::string_view first = path.substr(0, path.find('/'));
    GameObject* found = nullptr;
    for (GameObject* root : roots)
        if (root && root->name == first) found = root;
    for (size_t at = first.size(); found && at < path.size();) {
        size_t next = path.find('/', at + 1);
        std::string_view part =
            path.substr(at + 1, next == std::string_view::npos ? path.npos : next - at - 1);
        GameObject* child = nullptr;
        for (engine::Transform* t : found->transform().Children())
            if (t->gameObject()->name == part) child = t->gameObject();
        found = child;
        at = next == std::string_view::npos ? path.size() : next;
    }
    if (!found) Missing(path, "no such object, and the game links to it");
    return found;
}

namespace {
ProblemRecorder* recorder = nullptr;
}  // namespace

ProblemRecorder::ProblemRecorder() {
    recorder = this;
}
ProblemRecorder::~ProblemRecorder() {
    if (recorder == this) recorder = nullptr;
}

void Layout::Missing(std::string_view path, std::string_view what) {
    problems.push_back({file, std::string(path), std::string(what)});
    if (recorder) recorder->problems.push_back(problems.back());
    engine::LogError("layout ", problems.back().Text());
}

Layout BuildLayout(engine::World& world, std::string_view json, std::string file, engine::Transform* parent,
                   const BuildOptions& options) {
    engine::data::Limits limits;
    limits.maxBytes = kMaxFileBytes;
    Document doc = Document::Parse(json, std::move(file), limits);
    return Build(world, doc, parent, options);
}

Layout LoadLayout(engine::World& world, std::string_view name, engine::Transform* parent,
                  const BuildOptions& options) {
    const std::filesystem::path root =
        options.contentRoot.empty() ? localization::FindContentRoot() : options.contentRoot;
    engine::data::Limits limits;
    limits.maxBytes = kMaxFileBytes;
    const std::string file = "ui/" + std::string(name) + ".json";
    Document doc = Document::Load(root / file, file, limits);
    Layout layout = Build(world, doc, parent, options);
    LogProblems(layout);
    if (recorder) {
        recorder->files.push_back(file);
        recorder->problems.insert(recorder->problems.end(), layout.problems.begin(), layout.problems.end());
    }
    return layout;
}

void LogProblems(const Layout& layout) {
    for (const engine::data::Problem& p : layout.problems) engine::LogError("layout ", p.Text());
}

std::vector<std::string> ShippedLayouts(const std::filesystem::path& contentRoot) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(contentRoot / "ui", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json") names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ui_layout
