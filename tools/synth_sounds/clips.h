// The list of the game's sound clips and how each one is made.
#pragma once

#include <span>
#include <string_view>

#include "platform/audio/audio.h"

namespace synth {

struct ClipRecipe {
    std::string_view
        name;   ///< clip name and file stem: the game state field that holds it, or the scene clip name
    bool loop;  ///< made to repeat without a seam
    engine::PcmBuffer (*make)();
};

/// Every clip, in the order the files are written.
std::span<const ClipRecipe> AllClips();

// One-shot effects and the characters' voices (effects.cpp).
engine::PcmBuffer Button();
engine::PcmBuffer TapPlay();
engine::PcmBuffer OpenBox();
engine::PcmBuffer SwipeMove();
engine::PcmBuffer SwipeUp();
engine::PcmBuffer SwipeDown();
engine::PcmBuffer UpSkis();
engine::PcmBuffer Collider();
engine::PcmBuffer ColliderDie();
engine::PcmBuffer Surprise();
engine::PcmBuffer ShowMessage();
engine::PcmBuffer Rocket();
engine::PcmBuffer Cable();
engine::PcmBuffer Trapoline();
engine::PcmBuffer BrokenGlass();
engine::PcmBuffer ParReborn();
engine::PcmBuffer ParColSkis();
engine::PcmBuffer BonusText();
engine::PcmBuffer EatBonusBox();
engine::PcmBuffer PoStart();
engine::PcmBuffer PoNear();
engine::PcmBuffer PoFar();
engine::PcmBuffer EatCoin();
engine::PcmBuffer EatItem();
engine::PcmBuffer Horn();
/// The voice of the character with catalogue code `code` (1 to 7; others are clamped to that range).
engine::PcmBuffer HeroVoice(int code);

// Music loops (music.cpp).
engine::PcmBuffer BackgroundMusic();
engine::PcmBuffer BonusRoadMusic();

}  // namespace synth
