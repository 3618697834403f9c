// The resource list of the start scene: hands the shared sounds, icons and the source pool to the game state
// when it starts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/core/core_state.h"
#include "platform/audio/audio.h"
#include "platform/scene/scene.h"

class ListResourcesGame : public engine::Behaviour<ListResourcesGame> {
public:
    /// Names of the 24 shared clips, in the order of `clips`.
    static const std::array<const char*, 24>& ClipNames();

    std::array<engine::AudioClipId, 24> clips{};       ///< by ClipNames() order
    engine::AudioClipId clipCoin, clipItem, clipHorn;  ///< clips carried by scene objects
    /// The characters' voices (`audioHero<code>.wav`) by catalogue code.
    std::vector<std::pair<std::string, engine::AudioClipId>> listAudioHero;
    engine::AudioSystem* audio = nullptr;
    engine::AudioPool* audioSource = nullptr;
    std::vector<std::string> listIconItem, listIconBonus;
    std::vector<ListMissionsClass> listMissions;    ///< the mission item kinds
    std::vector<ListChallengeClass> listChallenge;  ///< the letter models
    std::string iconHeadStart = "head_start", iconScoreBooster = "score_booster",
                iconAvatarNull = "avatar_null";

    /// Loads every clip from `<folder>/<name>.wav`; a missing file leaves that clip empty (logged). The
    /// voices are the files audioHero001.wav, audioHero002.wav, ... there are.
    void LoadClips(const std::string& folder);
    /// Makes the mission item kinds and the letters A to Z, each a template with its model.
    void MakeMissionsModels(engine::World& world);
    void Start() override;
};
