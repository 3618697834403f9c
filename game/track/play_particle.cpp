#include "game/track/play_particle.h"

#include "game/core/modules.h"

void EffectEmitter::Play() {
    endTime_ = time().time + duration;
}

void EffectEmitter::Stop() {
    endTime_ = -1;
}

bool EffectEmitter::IsPlaying() const {
    return gameObject() && time().time < endTime_;
}

void PlayParticle::Play(bool isCoins) {
    Modules::PlayAudioClipFree(audioPlay, isCoins);
    for (engine::Transform* child : transform().Children())
        if (auto* emitter = child->gameObject()->GetComponent<EffectEmitter>()) emitter->Play();
}

// Without a first child or its emitter the effect counts as free.
bool PlayParticle::IsPlay() const {
    engine::Transform* first = transform().GetChild(0);
    if (!first) return false;
    auto* emitter = first->gameObject()->GetComponent<EffectEmitter>();
    return emitter && emitter->IsPlaying();
}
