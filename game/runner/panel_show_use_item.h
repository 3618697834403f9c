// A power-up timer bar under Modules.containMesItems: counts its length in physics steps, shows the time
// left in its "RunTime" fill, closes itself and ends its power-up.
#pragma once

#include <cstddef>

#include "game/core/types.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace panel_detail {
/// Knows every timer while it exists, copies included (see PanelShowUseItem::On).
class KnownTimer {
protected:
    KnownTimer();
    KnownTimer(const KnownTimer&);
    KnownTimer& operator=(const KnownTimer&) { return *this; }
    ~KnownTimer();
};
}  // namespace panel_detail

class PanelShowUseItem : public engine::Behaviour<PanelShowUseItem>, private panel_detail::KnownTimer {
public:
    int numberSlot = 0;  ///< even: left column, odd: right; row = slot / 2
    TypeItems codeItemNow = TypeItems::hoverboard;
    engine::Vector2 timeUseItem{10, 12};  ///< duration range, seconds
    int totalTime = 0;                    ///< length in physics steps
    int runTimeCool = 0;                  ///< steps counted so far
    bool handleContent = true;            ///< when the bar closes, end the power-up

    /// Draws a new length from `newTime` (whole seconds, turned into steps) and starts counting again.
    void ResetTime(engine::Vector2 newTime);
    void RemovePanel(bool handleContentInput);
    void SetClosePanel();
    void DestroyPanel();

    /// Exactly `o->GetComponent<PanelShowUseItem>()`, without looking through the components of objects that
    /// carry none (the closed bars kept for later): every timer in existence is known.
    static PanelShowUseItem* On(const engine::GameObject* o);

    void Start() override;
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<PanelShowUseItem>& m) {
        m.Add<&PanelShowUseItem::DestroyPanel>("DestroyPanel");
    }

    // A timer is added with every use of a bar and destroyed when the bar closes: the memory of a few is
    // kept for the next ones (game thread only).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    /// Places the bar at its slot in the column (the bars settle into their rows).
    void PlaceAtSlot();
    bool closing = false;
};

/// Sits on every timer bar (from its template) and makes the bar's delayed close call, so that the call's
/// room stays with the bar while its timers come and go. Its "DestroyPanel" closes the bar's timer.
class PanelCloseCall : public engine::Behaviour<PanelCloseCall> {
public:
    void DestroyPanel();

    static void RegisterMethods(engine::MethodList<PanelCloseCall>& m) {
        m.Add<&PanelCloseCall::DestroyPanel>("DestroyPanel");
    }
};
