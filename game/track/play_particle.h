// Fire-and-forget effects of the pickups: a burst emitter that plays for a fixed time, and the pickup effect
// that plays its sound and starts the emitters of its children.
#pragma once

#include <string>

#include "platform/audio/audio.h"
#include "platform/scene/scene.h"

/// A burst of particles as the game sees it: started by Play, playing for `duration` seconds of game time.
/// The renderer draws `look` at the object while it plays. The end is a time stamp, so a burst whose object
/// is switched off part way still ends on time and its emitter is free again.
class EffectEmitter : public engine::Behaviour<EffectEmitter> {
public:
    float duration = 0.6f;         ///< seconds of game time one burst shows
    std::string look = "sparkle";  ///< what the renderer draws: "sparkle", "eat_coin", "eat_item"

    /// Starts the burst again from its beginning.
    void Play();
    void Stop();
    bool IsPlaying() const;

private:
    double endTime_ = -1;  // game time at which the burst ends
};

/// A pickup effect: its sound once, then a burst of the emitter of every direct child.
class PlayParticle : public engine::Behaviour<PlayParticle> {
public:
    engine::AudioClipId audioPlay;  ///< the sound of the effect; none: silent

    /// Plays the sound (through the coin pitch steps when `isCoins`) and starts every child's emitter.
    void Play(bool isCoins);
    /// Whether the first child's emitter is playing.
    bool IsPlay() const;

    static void RegisterMethods(engine::MethodList<PlayParticle>& m) { m.Add<&PlayParticle::Play>("Play"); }
};
