// The whole game in the benchmark's own process, set up as the program sets it up: a fresh data folder of
// a returning player (removed at the end), the device, the saved data, silent audio, the world with its
// input and animation systems and the drawn models; `Start` installs the game, loads its start scene and
// adds the autopilot.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "game/autopilot/autopilot.h"
#include "game/core/modules.h"
#include "game/flow/game_boot.h"
#include "game/localization/all_languages.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

namespace bench {

/// A new folder under the temporary folder, removed with everything in it at the end; empty path if none
/// could be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class WholeGame {
public:
    WholeGame(const std::string& name, int width, int height, unsigned long long seed)
        : folder(name),
          device(DeviceFor(folder.path(), width, height)),
          store(StoreFor(folder.path())),
          audio(SilentAudio()),
          pool(audio, 8),
          world(WorldFor(seed)),
          events(world),
          animation(world),
          width_(width),
          height_(height) {
        events.SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
        engine::UiPainter::InstallTextEngine();
        models.LoadDirectory(localization::FindContentRoot().string() + "/models");
    }

    bool ok() const { return !folder.path().empty(); }

    /// Installs the game and loads its start scene, the tutorial already done; the autopilot plays.
    Autopilot* Start() {
        GameServices services;
        services.device = &device;
        services.store = &store;
        services.audio = &audio;
        services.audioPool = &pool;
        services.models = &models;
        services.serverBase = "http://127.0.0.1:18480/";
        InstallGame(world, services);
        world.LoadSceneNow("StartGame");
        Modules::gameGuide = "NO";
        Modules::SaveGameGuide();
        engine::GameObject* player = world.CreateObject("Autopilot");
        world.DontDestroyOnLoad(player);
        return player->AddComponent<Autopilot>();
    }

    /// An offscreen screen of the game's size (a GLES 3.0 context with `gles`); null, with the reason in
    /// `why`, when none can be made.
    std::unique_ptr<engine::Display> OpenScreen(bool gles, std::string* why) {
        engine::DisplaySettings display;
        display.width = width_;
        display.height = height_;
        display.headless = true;
        display.gles = gles;
        return engine::Display::Create(world, display, why);
    }

    ScratchFolder folder;  // first: removed after everything that writes into it
    engine::Device device;
    engine::KeyValueStore store;
    engine::AudioSystem audio;
    engine::AudioPool pool;
    engine::World world;
    engine::ui::EventSystem events;
    engine::AnimationSystem animation;
    engine::ModelLibrary models;

private:
    int width_, height_;

    static engine::DeviceSettings DeviceFor(const std::string& dir, int width, int height) {
        engine::DeviceSettings ds;
        ds.dataDir = dir;
        ds.screenWidth = width;
        ds.screenHeight = height;
        return ds;
    }
    static engine::KeyValueStoreSettings StoreFor(const std::string& dir) {
        engine::KeyValueStoreSettings ks;
        ks.dataDir = dir;
        return ks;
    }
    static engine::AudioSettings SilentAudio() {
        engine::AudioSettings as;
        as.backend = engine::AudioBackend::Null;
        return as;
    }
    static engine::WorldSettings WorldFor(unsigned long long seed) {
        engine::WorldSettings ws;
        ws.seed = seed;
        return ws;
    }
};

}  // namespace bench
