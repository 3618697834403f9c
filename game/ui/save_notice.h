// The line that tells the player, once a session, that this session's progress cannot be saved (the data
// folder or the store file can only be read, another program holds it, or a write failed).
#pragma once

#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

/// Shows its text at the top of the screen for `secondsShown` seconds of real time, then switches off.
class SaveNotice : public engine::Behaviour<SaveNotice> {
public:
    float secondsShown = 6;
    engine::Ref<engine::ui::Text> text;

    void Start() override;
    void Update() override;

private:
    float shownFor_ = 0;
};

/// Puts up the notice in `world` when the game's store cannot keep this session's changes, at most once
/// for a world; kept across scene loads. True when it is up (now or from before).
bool ShowSaveNoticeIfNeeded(engine::World& world);
