// The in-run buy button (head start or score booster) that the main page creates at the start of a run.
#pragma once

#include <string>

#include "platform/scene/scene.h"

class ButtonItemBuy : public engine::Behaviour<ButtonItemBuy> {
public:
    /// "headStart" or "scoreBooster".
    std::string codeItem;
};
