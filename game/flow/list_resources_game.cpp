#include "game/flow/list_resources_game.h"

#include <cstdio>
#include <filesystem>

#include "game/core/modules.h"
#include "game/track/track_model.h"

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
    listAudioHero.clear();
    for (int code = 1; code <= 999; ++code) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d", code);
        const std::string file = folder + "/audioHero" + name + ".wav";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) break;
        if (engine::AudioClipId clip = audio->LoadClip(file)) listAudioHero.emplace_back(name, clip);
    }
}

void ListResourcesGame::MakeMissionsModels(engine::World& world) {
    auto model = [&world](const std::string& name, const char* look, const char* color) {
        engine::GameObject* tpl = world.CreateTemplate(name);
        world.DontDestroyOnLoad(tpl);
        tpl->transform().SetLocalScale({1.2f, 1.2f, 1.2f});
        auto* m = tpl->AddComponent<TrackModel>();
        m->model = look;
        m->shape = "item";
        m->color = color;
        return tpl;
    };
    // Mission item kinds, by the index the score server's schedule uses (it assumes six).
    struct Kind {
        const char* icon;
        const char* color;
    };
    static constexpr Kind kKinds[] = {{"star", "#ffd23f"},  {"gift", "#ff6fa8"},   {"trophy", "#ffb347"},
                                      {"globe", "#4fc3f7"}, {"people", "#9ccc65"}, {"missions", "#b39ddb"}};
    listMissions.clear();
    for (size_t i = 0; i < std::size(kKinds); ++i)
        listMissions.push_back(
            {kKinds[i].icon, model("MissionItem" + std::to_string(i), "mission_item", kKinds[i].color)});
    listChallenge.clear();
    for (char c = 'A'; c <= 'Z'; ++c)
        listChallenge.push_back(
            {std::string(1, c), model(std::string("Letter") + c, "challenge_letter", "#ffffff")});
}

void ListResourcesGame::Start() {
    Modules::listMissions = listMissions;
    Modules::listChallenge = listChallenge;
    Modules::audio = audio;
    Modules::audioSource = audioSource;
    Modules::listIconItem = listIconItem;
    Modules::listIconBonus = listIconBonus;
    Modules::iconHeadStart = iconHeadStart;
    Modules::iconScoreBooster = iconScoreBooster;
    Modules::iconAvatarNull = iconAvatarNull;
    Modules::listAudioHero = listAudioHero;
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
