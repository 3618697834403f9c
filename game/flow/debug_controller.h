// The on-screen frame-rate display: a line "FPS:<rate>" a second, the text kept to its last 30 lines.
#pragma once

#include <string>

#include "platform/scene/scene.h"

class DebugController : public engine::Behaviour<DebugController> {
public:
    static constexpr int kMaxLines = 30;

    engine::Ref<engine::GameObject> textDebug;  ///< the text shown
    bool checkFPS = true;

    /// Links the text into the game state.
    void Awake() override;
    /// Starts the repeating calls: ShowFPS every 1 s when `checkFPS`, ClearText every 3 s.
    void Start() override;
    /// Appends "\nFPS:" and the smoothed frame rate.
    void ShowFPS();
    /// Keeps only the last 30 lines.
    void ClearText();

    /// The last `maxLines` lines of `text` (lines split at '\n'), joined by '\n'.
    static std::string LastLines(const std::string& text, int maxLines);

    static void RegisterMethods(engine::MethodList<DebugController>& m) {
        m.Add<&DebugController::ShowFPS>("ShowFPS");
        m.Add<&DebugController::ClearText>("ClearText");
    }
};
