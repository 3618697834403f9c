// An audio source kept on a scene object (the music player of the main page).
#pragma once

#include "platform/audio/audio.h"
#include "platform/scene/scene.h"

class AudioSourceHolder : public engine::Behaviour<AudioSourceHolder> {
public:
    engine::AudioSourceId source;
    AudioSourceHolder() = default;
    /// A copy gets its own source when it first plays.
    AudioSourceHolder(const AudioSourceHolder& o) : Behaviour(o) {}
    void OnDestroy() override;
};
