// A jetpack flight at the top game speed over the real track content, headless: the coin trail laid ahead,
// the magnet on the flying character pulling every trail coin in reach, coins counted on arrival with their
// pickup effect and sound (null audio backend) and the run display's coin text, sparkles on every reveal.
//
// Figures, after a warm-up flight that uses every pooled coin, item and effect once:
//   - the frame with the pickups on and the same frame with the trail and the magnet switched off; the
//     difference is the pickup work (trail, search, flights, trail items' own steps, effects);
//   - the pickup components timed on their own: the trail generator's and the magnet's physics steps;
//   - heap allocations per frame over the whole frame (every malloc of the process is counted).
//
//   pickups_bench                 # 60 s of flight at 60 frames per second
//   pickups_bench --seconds 120
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/runner/magnet_controller.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/high_items_controller.h"
#include "game/track/move_to_magnet.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "tools/alloc_counter/alloc_counter.h"

namespace {

using Clock = std::chrono::steady_clock;
double g_componentNs = 0;  // time inside the timed pickup components

/// The trail generator, timed.
class TimedTrail : public HighItemsController {
public:
    void FixedUpdate() override {
        auto t0 = Clock::now();
        HighItemsController::FixedUpdate();
        g_componentNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
};

/// The magnet, timed.
class TimedMagnet : public MagnetController {
public:
    void FixedUpdate() override {
        auto t0 = Clock::now();
        MagnetController::FixedUpdate();
        g_componentNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
};

struct Figures {
    double meanMs = 0, p50Ms = 0, p99Ms = 0, maxMs = 0, componentUsPerFrame = 0;
    uint64_t allocations = 0;
    int frames = 0, coinsLaid = 0, coinsCounted = 0, itemsDropped = 0;
};

Figures Run(const track_content::TrackContent& content, bool pickups, float seconds) {
    Modules::ResetToInitialValues();
    Modules::gameGuide = "NO";
    Figures f;
    engine::AudioSettings as;
    as.backend = engine::AudioBackend::Null;
    engine::AudioSystem audio(as);
    engine::AudioPool sources(audio, 8);
    std::vector<float> tone(4410, 0.2f);
    {
        engine::World world;
        Modules::audio = &audio;
        Modules::audioSource = &sources;
        engine::GameObject* poolObject = track_content::BuildPool(world, content, {});
        auto* pool = poolObject->GetComponent<CreatePoolTerrains>();
        pool->CallStart();
        while (!pool->IsDone()) world.Step(0.02f);

        high_items::PoolOptions po;
        po.clipCoin = audio.CreateClip("EatCoin", tone, 1, 44100);
        po.clipItem = audio.CreateClip("EatItem", tone, 1, 44100);
        engine::GameObject* others = high_items::BuildPoolOthers(world, po);
        // The generator swapped for its timed form, with the same pools and settings.
        auto* plain = others->GetComponent<HighItemsController>();
        auto* trail = others->AddComponent<TimedTrail>();
        trail->listCoins = plain->listCoins;
        trail->listItems = plain->listItems;
        trail->listParCoins = plain->listParCoins;
        trail->listParEatCoins = plain->listParEatCoins;
        trail->listParEatItems = plain->listParEatItems;
        world.Destroy(plain);
        world.FlushDestroyed();

        // The flying character: kept in the trail's height band, the magnet on its back.
        engine::GameObject* hero = world.CreateObject("Hero");
        hero->transform().SetPosition({0, 24, 0});
        Modules::mainCharacter = hero;
        engine::GameObject* model = world.CreateObject("Magnet", &hero->transform());
        model->transform().SetLocalPosition({0.3f, 1.4f, -0.2f});
        auto* magnet = model->AddComponent<TimedMagnet>();
        magnet->speedMove = 1.5f;
        auto* text = world.CreateObject("TextCoinPlay")->AddComponent<engine::ui::Text>();
        Modules::textCoinPlay = text->gameObject();

        auto* track = world.CreateObject("Main Camera")->AddComponent<TerrainController>();
        track_content::ApplyController(*track, content);
        track->ResetTerrain();
        Modules::statusGame = StatusGame::play;
        Modules::speedGame = Modules::maxSpeedGame;
        Modules::useRocket = true;
        Modules::useMagnet = true;
        Modules::speedAddMoreUse = Modules::speedAddUseRocket;
        trail->SetEnabled(pickups);
        magnet->SetEnabled(pickups);

        const float frame = 1.0f / 60.0f;
        // Warm-up: every pooled coin, item and effect used, every buffer at its size (power-ups dropped in
        // every lane run, rockets and cable rides too during a trampoline jump).
        trail->percentItems = 100;
        Modules::useJumper = true;
        for (int i = 0; i < 60 * 20; ++i) world.Step(frame);
        Modules::useJumper = false;
        for (int i = 0; i < 60 * 20; ++i) world.Step(frame);
        trail->percentItems = 5;

        const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
        std::vector<double> ms;
        ms.reserve(static_cast<size_t>(frames));
        int coins0 = Modules::coinPlayer;
        int laid = 0, dropped = 0;
        engine::GameObject* newest = trail->listCoins[static_cast<size_t>(trail->oldIndexCoins)].get();
        float newestZ = newest->transform().Position().z;
        std::vector<bool> itemUp(trail->listItems.size(), false);
        g_componentNs = 0;
        uint64_t before = alloc_counter::Count();
        for (int i = 0; i < frames; ++i) {
            auto t0 = Clock::now();
            world.Step(frame);
            auto t1 = Clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            // Counting what happened (outside the timed step; it allocates nothing).
            engine::GameObject* now = trail->listCoins[static_cast<size_t>(trail->oldIndexCoins)].get();
            float z = now->transform().Position().z;
            if (now != newest || z > newestZ + 1) ++laid;
            newest = now;
            newestZ = z;
            for (size_t k = 0; k < itemUp.size(); ++k) {
                bool up = trail->listItems[k]->activeInHierarchy();
                dropped += up && !itemUp[k];
                itemUp[k] = up;
            }
        }
        f.allocations = alloc_counter::Count() - before;
        f.frames = frames;
        f.coinsLaid = laid;
        f.itemsDropped = dropped;
        f.coinsCounted = Modules::coinPlayer - coins0;
        f.componentUsPerFrame = g_componentNs / 1000.0 / frames;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : ms) sum += v;
        f.meanMs = sum / static_cast<double>(ms.size());
        f.p50Ms = sorted[sorted.size() / 2];
        f.p99Ms = sorted[sorted.size() * 99 / 100];
        f.maxMs = sorted.back();
    }
    Modules::ResetToInitialValues();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    float seconds = 60;
    std::string dir = QUINDLE_TRACK_DIR;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1.0f, static_cast<float>(std::atof(argv[i + 1])));
        else if (!std::strcmp(argv[i], "--content"))
            dir = argv[i + 1];
    }
    std::vector<track_content::Problem> problems;
    track_content::TrackContent content = track_content::Load(dir, problems);
    if (!problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "%s: %s\n", p.file.c_str(), p.message.c_str());
        return 1;
    }
    std::printf("pickups_bench: %.0f s of jetpack flight at speed %.2f x %.0f (%.0f units/s), 60 frames/s\n",
                seconds, Modules::maxSpeedGame, Modules::speedAddUseRocket,
                content.controller.numEditSpeed * Modules::maxSpeedGame * Modules::speedAddUseRocket);
    Figures on = Run(content, true, seconds);
    Figures off = Run(content, false, seconds);
    for (const auto& [name, f] : {std::pair<const char*, const Figures&>{"trail + magnet", on},
                                  std::pair<const char*, const Figures&>{"pickups off", off}})
        std::printf(
            "%-15s frames %d: frame mean %.4f ms, median %.4f ms, p99 %.4f ms, max %.4f ms; "
            "heap allocations %llu (%.3f per frame); coins laid %d, counted %d, power-ups dropped %d\n",
            name, f.frames, f.meanMs, f.p50Ms, f.p99Ms, f.maxMs,
            static_cast<unsigned long long>(f.allocations), static_cast<double>(f.allocations) / f.frames,
            f.coinsLaid, f.coinsCounted, f.itemsDropped);
    std::printf(
        "pickup work per frame: %.4f ms (difference of the means); trail generator + magnet search on "
        "their own: %.2f us per frame\n",
        on.meanMs - off.meanMs, on.componentUsPerFrame);
    if (on.coinsLaid > 0)
        std::printf(
            "allocations added by the pickups: %.3f per frame, %.2f per trail coin laid\n",
            (static_cast<double>(on.allocations) - static_cast<double>(off.allocations)) / on.frames,
            (static_cast<double>(on.allocations) - static_cast<double>(off.allocations)) / on.coinsLaid);
    return 0;
}
