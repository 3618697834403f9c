#include "game/flow/list_resources_game.h"

#include "game/core/modules.h"

const std::array<const char*, 24>& ListResourcesGame::ClipNames() {
    static const std::array<const char*, 24> names = {
        "audioBackgrond",   "audioRoadBonus",   "audioButton",      "audioTapPlay",    "audioOpenBox",
        "audioSwipeMove",   "audioSwipeUp",     "audioSwipeDown",   "audioUpSkis",     "audioCollider",
        "audioColliderDie", "audioSurprise",    "audioShowMessage", "audioRocket",     "audioCable",
        "audioTrapoline",   "audioBrokenGlass", "audioParReborn",   "audioParColSkis", "audioBonusText",
        "audioEatBonusBox", "audioPoStart",     "audioPoNear",      "audioPoFar"};
    return names;
}

void ListResourcesGame::LoadClips(const std::string& folder) {
    if (!audio) return;
    for (size_t i = 0; i < clips.size(); ++i)
        clips[i] = audio->LoadClip(folder + "/" + ClipNames()[i] + ".wav");
    clipCoin = audio->LoadClip(folder + "/EatCoin.wav");
    clipItem = audio->LoadClip(folder + "/EatItem.wav");
    clipHorn = audio->LoadClip(folder + "/audioHorn.wav");
}

void ListResourcesGame::Start() {
    Modules::audio = audio;
    Modules::audioSource = audioSource;
    Modules::listIconItem = listIconItem;
    Modules::listIconBonus = listIconBonus;
    Modules::iconHeadStart = iconHeadStart;
    Modules::iconScoreBooster = iconScoreBooster;
    Modules::iconAvatarNull = iconAvatarNull;
    engine::AudioClipId* fields[24] = {
        &Modules::audioBackgrond,   &Modules::audioRoadBonus,   &Modules::audioButton,
        &Modules::audioTapPlay,     &Modules::audioOpenBox,     &Modules::audioSwipeMove,
        &Modules::audioSwipeUp,     &Modules::audioSwipeDown,   &Modules::audioUpSkis,
        &Modules::audioCollider,    &Modules::audioColliderDie, &Modules::audioSurprise,
        &Modules::audioShowMessage, &Modules::audioRocket,      &Modules::audioCable,
        &Modules::audioTrapoline,   &Modules::audioBrokenGlass, &Modules::audioParReborn,
        &Modules::audioParColSkis,  &Modules::audioBonusText,   &Modules::audioEatBonusBox,
        &Modules::audioPoStart,     &Modules::audioPoNear,      &Modules::audioPoFar};
    for (size_t i = 0; i < clips.size(); ++i) *fields[i] = clips[i];
    world().time().targetFrameRate = 60;
}
