#include "game/progression/button_down_item.h"

#include "game/core/modules.h"
#include "platform/ui/ui.h"

namespace ui = engine::ui;
using engine::GameObject;

void ButtonDownItem::RegisterMethods(engine::MethodList<ButtonDownItem>& m) {
    m.Add<&ButtonDownItem::ButtonClick>("ButtonClick")
        .Add<&ButtonDownItem::ButtonDown>("ButtonDown")
        .Add<&ButtonDownItem::ButtonUp>("ButtonUp")
        .Add<&ButtonDownItem::CloseItemOther>("CloseItemOther")
        .Add<&ButtonDownItem::TurnOffEffectScroll>("TurnOffEffectScroll")
        .Add<&ButtonDownItem::TurnOnEffectScroll>("TurnOnEffectScroll");
}

void ButtonDownItem::FindLinks() {
    engine::Transform* parent = transform().Parent();
    engine::Transform* entry = parent ? parent->Parent() : nullptr;
    if (!layoutEdit && entry) layoutEdit = entry->gameObject()->GetComponent<ui::LayoutElement>();
    if (!listItems && entry && entry->Parent()) listItems = entry->Parent()->gameObject();
    if (!objParent) objParent = listItems;
    if (!myScrollrect)
        for (engine::Transform* t = parent; t; t = t->Parent())
            if (auto* scroll = t->gameObject()->GetComponent<ui::ScrollRect>()) {
                myScrollrect = scroll;
                break;
            }
}

void ButtonDownItem::Start() {
    FindLinks();
    if (ui::ScrollRect* scroll = myScrollrect.get()) {
        originElas = scroll->elasticity;
        originDeceler = scroll->decelerationRate;
    }
    stepRun = timeRun > 0 ? (maxHeightItem - minHeightItem) / static_cast<float>(timeRun) : 0;
}

void ButtonDownItem::ButtonClick() {
    if (!statusOpen)
        ButtonDown();
    else if (!mesRun)
        ButtonUp();
}

void ButtonDownItem::ButtonDown() {
    if (mesRun || statusOpen) return;
    FindLinks();
    typeRun = 1;
    runTime = 0;
    mesRun = true;
    TurnOffEffectScroll();
    pullUp = false;
    if (ui::EventSystem* events = ui::EventSystem::Of(world())) {
        const float height = events->ScreenSize().y;
        if (height > 0) pullUp = events->LastPointerPosition().y * Modules::KTCScenes.y / height < pointWorld;
    }
    CloseItemOther();
}

void ButtonDownItem::ButtonUp() {
    if (mesRun) return;
    typeRun = -1;
    runTime = 0;
    mesRun = true;
}

void ButtonDownItem::CloseItemOther() {
    GameObject* list = listItems.get();
    if (!list) return;
    for (engine::Transform* entry : list->transform().Children()) {
        engine::Transform* button = entry->Find("AllElements/ButDown");
        auto* other = button ? button->gameObject()->GetComponent<ButtonDownItem>() : nullptr;
        if (other && other != this && other->statusOpen && !other->mesRun) other->ButtonUp();
    }
}

void ButtonDownItem::TurnOffEffectScroll() {
    if (ui::ScrollRect* scroll = myScrollrect.get()) {
        scroll->elasticity = 0;
        scroll->decelerationRate = 0;
    }
}

void ButtonDownItem::TurnOnEffectScroll() {
    if (ui::ScrollRect* scroll = myScrollrect.get()) {
        scroll->elasticity = originElas;
        scroll->decelerationRate = originDeceler;
    }
}

void ButtonDownItem::SetHeight(float height) {
    if (ui::LayoutElement* element = layoutEdit.get()) element->preferredHeight = height;
}

void ButtonDownItem::FixedUpdate() {
    if (!mesRun) return;
    ui::LayoutElement* element = layoutEdit.get();
    const float now = element && element->preferredHeight >= 0 ? element->preferredHeight : minHeightItem;
    SetHeight(now + stepRun * static_cast<float>(typeRun));
    if (pullUp && typeRun > 0)
        if (GameObject* o = objParent.get())
            if (auto* rt = o->GetComponent<ui::RectTransform>())
                rt->SetAnchoredPosition(rt->anchoredPosition() + engine::Vector2{0, stepRun});
    if (++runTime >= timeRun) Finish();
}

void ButtonDownItem::Finish() {
    mesRun = false;
    statusOpen = typeRun > 0;
    SetHeight(statusOpen ? maxHeightItem : minHeightItem);
    if (statusOpen) TurnOnEffectScroll();
    pullUp = false;
    // The arrow points down at a folded entry and up at an open one.
    if (engine::Transform* arrow = transform().Find("Arrow"))
        arrow->SetLocalEulerAngles({0, 0, statusOpen ? 90.0f : -90.0f});
}

void ButtonDownItem::OnDisable() {
    if (mesRun) Finish();
}
