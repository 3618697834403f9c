#include "game/runner/panel_show_use_item.h"

#include <new>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "platform/physics/stack2d.h"

namespace {
// Room for the timers of the bars shown at once; more come from the heap.
constexpr int kKeptTimers = 8;
alignas(PanelShowUseItem) unsigned char g_timerRoom[kKeptTimers][sizeof(PanelShowUseItem)];
void* g_freeTimers[kKeptTimers];
int g_freeTimerCount = -1;  // -1: the list is not filled yet

bool InTimerRoom(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return b >= &g_timerRoom[0][0] && b < &g_timerRoom[0][0] + sizeof g_timerRoom;
}
}  // namespace

// Never inlined: a caller then always pairs this allocation with the deallocation below.
[[gnu::noinline]] void* PanelShowUseItem::operator new(std::size_t size) {
    if (g_freeTimerCount < 0) {
        for (int i = 0; i < kKeptTimers; ++i) g_freeTimers[i] = g_timerRoom[i];
        g_freeTimerCount = kKeptTimers;
    }
    if (size == sizeof(PanelShowUseItem) && g_freeTimerCount > 0) return g_freeTimers[--g_freeTimerCount];
    return ::operator new(size);
}

[[gnu::noinline]] void PanelShowUseItem::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (InTimerRoom(p)) {
        g_freeTimers[g_freeTimerCount++] = p;
        return;
    }
    ::operator delete(p, size);
}

namespace {
// Every timer in existence (made, copied, not yet deleted); past the room, On() looks through components.
constexpr int kKnownTimers = 32;
panel_detail::KnownTimer* g_timers[kKnownTimers];
int g_timerCount = 0;
int g_unknownTimers = 0;
}  // namespace

namespace panel_detail {
KnownTimer::KnownTimer() {
    if (g_timerCount < kKnownTimers)
        g_timers[g_timerCount++] = this;
    else
        ++g_unknownTimers;
}

KnownTimer::KnownTimer(const KnownTimer&) : KnownTimer() {}

KnownTimer::~KnownTimer() {
    for (int i = 0; i < g_timerCount; ++i)
        if (g_timers[i] == this) {
            g_timers[i] = g_timers[--g_timerCount];
            return;
        }
    --g_unknownTimers;
}
}  // namespace panel_detail

PanelShowUseItem* PanelShowUseItem::On(const engine::GameObject* o) {
    if (!o) return nullptr;
    if (g_unknownTimers == 0) {
        bool any = false;
        for (int i = 0; i < g_timerCount && !any; ++i)
            any = static_cast<PanelShowUseItem*>(g_timers[i])->gameObject() == o;
        if (!any) return nullptr;
    }
    return o->GetComponent<PanelShowUseItem>();
}

void PanelCloseCall::DestroyPanel() {
    if (auto* timer = gameObject()->GetComponent<PanelShowUseItem>()) timer->DestroyPanel();
}

void PanelShowUseItem::Start() {
    PlaceAtSlot();
    // A bar told to close before its first step keeps the length drawn then.
    if (totalTime == 0) ResetTime(timeUseItem);
}

void PanelShowUseItem::ResetTime(engine::Vector2 newTime) {
    timeUseItem = newTime;
    float seconds = engine::Mathf::Round(world().random().Range(newTime.x, newTime.y));
    totalTime = Modules::SecondsToTimePerFrame(seconds);
    runTimeCool = 0;
    // Restarted while closing: the close already scheduled is called off, so the power-up goes on.
    if (closing) {
        if (auto* caller = gameObject()->GetComponent<PanelCloseCall>()) caller->CancelInvoke("DestroyPanel");
        CancelInvoke("DestroyPanel");
    }
    closing = false;
}

void PanelShowUseItem::FixedUpdate() {
    if (Modules::statusGame == StatusGame::over) {
        Modules::KeepClosedPanel(gameObject());
        return;
    }
    if (closing) return;
    engine::Transform* bar = transform().Find("RunTime");
    if (runTimeCool < totalTime) {
        bool ownFlight = codeItemNow == TypeItems::jetpack || codeItemNow == TypeItems::hoverbike;
        bool counting = ownFlight || (Modules::statusGame == StatusGame::play && !Modules::useRocket &&
                                      !Modules::useJumper && !Modules::useCable);
        if (counting) ++runTimeCool;
        if (bar && totalTime > 0)
            ui_access::SetFillAmount(bar->gameObject(), static_cast<float>(totalTime - runTimeCool) /
                                                            static_cast<float>(totalTime));
        return;
    }
    if (bar) ui_access::SetFillAmount(bar->gameObject(), 0);
    SetClosePanel();
}

void PanelShowUseItem::RemovePanel(bool handleContentInput) {
    handleContent = handleContentInput;
    if (totalTime == 0) ResetTime(timeUseItem);
    runTimeCool = totalTime;
}

void PanelShowUseItem::SetClosePanel() {
    if (closing) return;
    closing = true;
    ui_access::SetTrigger(gameObject(), "TriClose");
    // The bar's own caller keeps the call's room from use to use (a bar made without one calls itself).
    if (auto* caller = gameObject()->GetComponent<PanelCloseCall>())
        caller->Invoke("DestroyPanel", 0.3f);
    else
        Invoke("DestroyPanel", 0.3f);
}

void PanelShowUseItem::DestroyPanel() {
    if (handleContent) {
        GameObject* hero = Modules::mainCharacter.get();
        switch (codeItemNow) {
            case TypeItems::sneaker:
                engine::SendMessage(hero, "RemovePowerItem");
                break;
            case TypeItems::magnet:
                engine::SendMessage(hero, "RemoveMagnetItem", true);
                break;
            case TypeItems::xpoint:
                engine::SendMessage(hero, "RemoveXPointItem");
                break;
            case TypeItems::hoverboard:
                engine::SendMessage(hero, "RemoveSkisItem", true);
                break;
            default:
                break;  // the jetpack and the hoverbike end through their flight
        }
    }
    // The bars above in the same column move down one row.
    if (engine::Transform* parent = transform().Parent()) {
        for (engine::Transform* child : parent->Children()) {
            auto* other = On(child->gameObject());
            if (!other || other == this) continue;
            if (other->numberSlot % 2 == numberSlot % 2 && other->numberSlot > numberSlot) {
                other->numberSlot -= 2;
                other->PlaceAtSlot();
            }
        }
    }
    Modules::KeepClosedPanel(gameObject());
}

void PanelShowUseItem::PlaceAtSlot() {
    transform().SetLocalPosition(
        {numberSlot % 2 == 1 ? 250.0f : -490.0f, 60.0f * static_cast<float>(numberSlot / 2), 0});
    // A bar with a 2D body settles in its column from there.
    if (auto* body = gameObject()->GetComponent<engine::Rigidbody2D>()) body->AddForce({1, -7000});
}
