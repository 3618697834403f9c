// A power-up timer bar under Modules.containMesItems: counts its length in physics steps, shows the time
// left in its "RunTime" fill, closes itself and ends its power-up.
#pragma once

#include "game/core/types.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

class PanelShowUseItem : public engine::Behaviour<PanelShowUseItem> {
public:
    int numberSlot = 0;                    ///< even: left column, odd: right; row = slot / 2
    TypeItems codeItemNow = TypeItems::hoverboard;
    engine::Vector2 timeUseItem{10, 12};   ///< duration range, seconds
    int totalTime = 0;                     ///< length in physics steps
    int runTimeCool = 0;                   ///< steps counted so far
    bool handleContent = true;             ///< when the bar closes, end the power-up

    /// Draws a new length from `newTime` (whole seconds, turned into steps) and starts counting again.
    void ResetTime(engine::Vector2 newTime);
    void RemovePanel(bool handleContentInput);
    void SetClosePanel();
    void DestroyPanel();

    void Start() override;
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<PanelShowUseItem>& m) {
        m.Add<&PanelShowUseItem::DestroyPanel>("DestroyPanel");
    }

private:
    /// Places the bar at its slot in the column (the bars settle into their rows).
    void PlaceAtSlot();
    bool closing = false;
};
