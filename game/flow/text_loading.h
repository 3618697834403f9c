// The animated "Loading" notice: the current language's word followed by zero to three dots, a dot more
// every second.
#pragma once

#include <string>

#include "platform/scene/scene.h"

namespace engine::ui {
class Text;
}

class TextLoading : public engine::Behaviour<TextLoading> {
public:
    engine::Ref<engine::GameObject> textLoading;  ///< the text shown; none: the text on this object
    std::string originText = "Loading";
    int numDots = 0;

    /// Takes the word of the current language and starts the dots again (first after 0.25 s).
    void CallStart();
    /// Shows one dot more (none after three); again 1 s later.
    void UpdateText();

    static void RegisterMethods(engine::MethodList<TextLoading>& m) {
        m.Add<&TextLoading::CallStart>("CallStart");
        m.Add<&TextLoading::UpdateText>("UpdateText");
    }

private:
    engine::ui::Text* Target() const;
};
