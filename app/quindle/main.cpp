// The game program: parses the options, sets up the device services and the world, and runs the loop.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include "app/quindle/options.h"
#include "game/autopilot/autopilot.h"
#include "game/core/modules.h"
#include "game/flow/content_check_all.h"
#include "game/flow/game_boot.h"
#include "game/localization/all_languages.h"
#include "game/multiplayer/race_services.h"
#include "game/online/get_country_player.h"
#include "game/progression/economy.h"
#include "game/runner/run_stats.h"
#include "game/services/ads_controller.h"
#include "game/track/content_check.h"
#include "game/ui/house_ads.h"
#include "game/ui/message_setting.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/http/http.h"
#include "platform/location/location.h"
#include "platform/log/log.h"
#include "platform/math/math.h"
#include "platform/notify/notify.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

namespace {

constexpr const char* kVersion = "1.0.0";
constexpr float kHeadlessFrame = 1.0f / 60.0f;

/// The synthesised clips: $QUINDLE_SOUNDS_DIR, else content/sounds beside the program, else the build's.
std::string SoundsDir() {
    if (const char* env = std::getenv("QUINDLE_SOUNDS_DIR"); env && *env) return env;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = exe.parent_path() / "content" / "sounds";
        if (std::filesystem::exists(beside / "sounds.txt", ec)) return beside.string();
    }
    return QUINDLE_SOUNDS_DIR;
}

/// Writes the run report as JSON; false when the file cannot be written.
bool WriteReport(const std::string& file, const app::Options& opt, int64_t frames, double simSeconds,
                 double wall, const Autopilot* autopilot) {
    nlohmann::json saved = {
        {"coins", Modules::totalCoin},
        {"keys", Modules::totalKey},
        {"hoverboards", Modules::totalSkis},
        {"head_starts", Modules::totalHeadStart},
        {"score_boosters", Modules::totalScoreBooster},
        {"language", std::string(AllLanguages::listLangShort[static_cast<size_t>(
                         AllLanguages::SafeIndex(Modules::indexLanguage))])},
        {"starts", Modules::totalUseGame},
        {"new_day", Modules::newMissions},
    };
    if (opt.autopilotShop) {
        // The levels the shop's purchases raise, read as stored: a later start shows what was kept.
        nlohmann::json levels = nlohmann::json::array();
        for (int code = 0; code < 6; ++code)
            if (const int* level = economy::UpgradeLevel(code)) levels.push_back(*level);
        saved["upgrade_levels"] = levels;
    }
    const RunStats& stats = RunStats::Get();
    nlohmann::json crashes = nlohmann::json::object();
    for (int kind = 0; kind < static_cast<int>(stats.crashes.size()); ++kind)
        crashes[RunStats::CrashName(static_cast<CrashKind>(kind))] = stats.crashes[static_cast<size_t>(kind)];
    nlohmann::json powerUps = nlohmann::json::object();
    for (int kind = 0; kind < static_cast<int>(stats.itemsTaken.size()); ++kind)
        if (int n = stats.itemsTaken[static_cast<size_t>(kind)]; n > 0 && kind != 0)
            powerUps[RunStats::ItemName(kind)] = n;
    // A run still going on when the program ends counts in the scores (not in "runs", which counts ends).
    const bool runGoingOn =
        Modules::statusGame != StatusGame::menu && Modules::statusGame != StatusGame::stop;
    const int64_t scoreGoingOn = runGoingOn ? engine::Mathf::RoundToInt(Modules::scorePlayer) : 0;
    nlohmann::json report = {
        {"runs", stats.runs},
        {"score",
         {{"last", runGoingOn ? scoreGoingOn : stats.lastScore},
          {"total", stats.totalScore + scoreGoingOn},
          {"run_going_on", runGoingOn}}},
        {"coins", {{"last", stats.lastCoins}, {"total", stats.totalCoins}}},
        {"best_score", static_cast<int64_t>(Modules::totalScore)},
        // Whole centimetres: the same run writes the same text.
        {"distance", std::round(stats.distance * 100.0) / 100.0},
        {"stumbles", stats.stumbles},
        {"crashes", crashes},
        {"power_ups", powerUps},
        {"revives", stats.revives},
        {"keys_spent", stats.keysSpent},
        {"runs_at_speed_cap", stats.runsAtSpeedCap},
        {"top_speed", std::round(static_cast<double>(stats.topSpeed) * 1000.0) / 1000.0},
        {"adverts", stats.fullScreenAdverts},
        {"rewarded_videos",
         {{"watched", stats.rewardedVideos},
          {"paid",
           {{"coins", stats.rewardedCoins},
            {"keys", stats.rewardedKeys},
            {"hoverboards", stats.rewardedHoverboards}}}}},
        {"frames", frames},
        {"sim_seconds", simSeconds},
        {"wall_seconds", wall},
        {"seed", opt.seed},
        {"saved", saved},
    };
    if (autopilot)
        report["autopilot"] = {{"taps", autopilot->taps},
                               {"swipes", autopilot->swipes},
                               {"double_taps", autopilot->doubleTaps},
                               {"let_go_at_top_speed", autopilot->letGo}};
    if (autopilot && opt.autopilotShop) {
        report["autopilot"]["purchases"] = autopilot->purchases;
        report["autopilot"]["missions_accepted"] = autopilot->missionsAccepted;
        report["autopilot"]["challenges_accepted"] = autopilot->challengesAccepted;
        report["autopilot"]["missions_done"] = autopilot->missionsDone;
        report["autopilot"]["challenges_done"] = autopilot->challengesDone;
    }
    if (opt.race) {
        const races::RaceReport& race = races::Report();
        report["race"] = {
            {"wins", race.wins},
            {"losses", race.losses},
            {"fails", race.fails},
            {"started", race.started},
            {"start_frame_lag", race.startFrameLag},
            {"total_wins_stored", Modules::totalWin},
            {"pictures",
             {{"sent", race.picturesSent},
              {"received", race.picturesReceived},
              {"distinct", race.distinctPictures},
              {"width", race.pictureWidth},
              {"height", race.pictureHeight},
              {"largest_bytes", race.largestPicture},
              {"too_large", race.picturesTooLarge},
              {"captures", race.captures},
              {"capture_ms_max", race.captureMillisMax},
              {"capture_ms_mean", race.captures ? race.captureMillisTotal / race.captures : 0.0},
              {"capture_cpu_ms_max", race.captureCpuMillisMax},
              {"capture_cpu_ms_mean", race.captures ? race.captureCpuMillisTotal / race.captures : 0.0}}},
        };
    }
    std::ofstream out(file, std::ios::trunc);
    out << report.dump(2) << '\n';
    return static_cast<bool>(out);
}

/// A data folder of its own for an autopilot run that was given none: made fresh, removed at the end, so that
/// the same command plays the same game and the player's saved data is never touched.
class ScratchDataDir {
public:
    ScratchDataDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quindle-autopilot-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDataDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// Screenshots of a run: one every few seconds and one at every change of the run state.
class ScreenshotTaker {
public:
    ScreenshotTaker(engine::Display* screen, std::string dir) : screen_(screen), dir_(std::move(dir)) {
        if (!screen_ || dir_.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        if (ec) {
            std::fprintf(stderr, "quindle: cannot make the screenshot folder '%s'\n", dir_.c_str());
            dir_.clear();
        }
    }
    /// True when a screenshot is due after this frame.
    bool Due(double seconds) {
        if (!screen_ || dir_.empty()) return false;
        StatusGame now = Modules::statusGame;
        bool changed = !seen_ || now != last_;
        seen_ = true;
        last_ = now;
        if (changed || seconds >= next_) {
            next_ = seconds + kEvery;
            return true;
        }
        return false;
    }
    void Take() {
        static const char* names[] = {"menu", "start", "play", "pause", "fly", "over", "bonus", "stop"};
        int s = static_cast<int>(last_);
        char file[96];
        std::snprintf(file, sizeof file, "shot_%04d_%s.png", ++count_, s >= 0 && s < 8 ? names[s] : "state");
        std::string error;
        if (!screen_->Screenshot((std::filesystem::path(dir_) / file).string(), &error))
            std::fprintf(stderr, "quindle: screenshot: %s\n", error.c_str());
    }

private:
    static constexpr double kEvery = 3.0;  // seconds between screenshots
    engine::Display* screen_;
    std::string dir_;
    StatusGame last_{};
    bool seen_ = false;
    double next_ = 0;
    int count_ = 0;
};

/// Where each frame's time went, kept in memory while the game runs and written as CSV at the end (so that
/// writing it never lands in a frame). A frame's time is from its start to the next frame's start.
class FrameTimeLog {
public:
    using Clock = std::chrono::steady_clock;
    explicit FrameTimeLog(std::string file) : file_(std::move(file)) {
        if (!file_.empty()) rows_.reserve(60 * 300);
    }
    bool on() const { return !file_.empty(); }
    struct Row {
        double startMs = 0, pollMs = 0, stepMs = 0, drawMs = 0, gatherMs = 0, submitMs = 0, swapMs = 0,
               waitMs = 0;
        int drawCalls = 0, meshUploads = 0, textureUploads = 0, firstDrawStates = 0;
        int64_t uploadBytes = 0, objects = 0;
        StatusGame status{};
        std::string scene;
    };
    Row& Begin(Clock::time_point start, Clock::time_point frameStart) {
        rows_.emplace_back();
        rows_.back().startMs = Ms(frameStart - start);
        return rows_.back();
    }
    static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
    /// False when the file cannot be written.
    bool Write(double endMs) const {
        static const char* names[] = {"menu", "start", "play", "pause", "fly", "over", "bonus", "stop"};
        std::ofstream out(file_, std::ios::trunc);
        out << "frame,start_ms,frame_ms,poll_ms,step_ms,draw_ms,gather_ms,submit_ms,swap_ms,wait_ms,draw_"
               "calls,"
               "mesh_uploads,texture_uploads,upload_bytes,first_draw_states,objects,status,scene\n";
        char line[256];
        for (size_t i = 0; i < rows_.size(); ++i) {
            const Row& r = rows_[i];
            const double next = i + 1 < rows_.size() ? rows_[i + 1].startMs : endMs;
            const int s = static_cast<int>(r.status);
            std::snprintf(line, sizeof line,
                          "%zu,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%lld,%d,%lld,%s,", i,
                          r.startMs, next - r.startMs, r.pollMs, r.stepMs, r.drawMs, r.gatherMs, r.submitMs,
                          r.swapMs, r.waitMs, r.drawCalls, r.meshUploads, r.textureUploads,
                          static_cast<long long>(r.uploadBytes), r.firstDrawStates,
                          static_cast<long long>(r.objects), s >= 0 && s < 8 ? names[s] : "state");
            out << line << r.scene << '\n';
        }
        return static_cast<bool>(out);
    }

private:
    std::string file_;
    std::vector<Row> rows_;
};

int Run(const app::Options& opt) {
    std::unique_ptr<ScratchDataDir> scratch;
    if (opt.autopilot && opt.dataDir.empty()) {
        scratch = std::make_unique<ScratchDataDir>();
        if (scratch->path().empty()) {
            std::fprintf(stderr, "quindle: cannot make a data folder for the autopilot\n");
            return 1;
        }
    }
    std::string dataDir = engine::ResolveDataDir(scratch ? scratch->path() : opt.dataDir);
    if (!engine::EnsureDataDir(dataDir)) {
        std::fprintf(stderr, "quindle: cannot use the data folder '%s'\n", dataDir.c_str());
        return 1;
    }
    engine::DeviceSettings ds;
    ds.dataDir = dataDir;
    ds.language = opt.language;
    ds.clock = opt.clock;
    ds.screenWidth = opt.width;
    ds.screenHeight = opt.height;
    engine::Device device(ds);
    engine::KeyValueStoreSettings ks;
    ks.dataDir = dataDir;
    engine::KeyValueStore store(ks);

    engine::AudioSettings as;
    if (opt.headless) as.backend = engine::AudioBackend::Null;  // headless runs stay deterministic
    engine::AudioSystem audio(as);
    engine::AudioPool pool(audio, 8);

    engine::WorldSettings ws;
    ws.seed = opt.seed;
    engine::World world(ws);
    // The world's systems: input first, then animation sampling (destroyed before the world).
    engine::ui::EventSystem events(world);
    events.SetScreenSize({static_cast<float>(opt.width), static_cast<float>(opt.height)});
    engine::AnimationSystem animation(world);
    // Texts measure the same with or without a screen; the models give the world its drawn look.
    engine::UiPainter::InstallTextEngine();
    // Nothing is drawn headless without screenshots: the world then goes without its drawn look.
    // A race draws its live pictures, headless too (offscreen).
    const bool drawn = !opt.headless || !opt.screenshots.empty() || opt.race;
    engine::ModelLibrary models;
    if (drawn) models.LoadDirectory(localization::FindContentRoot().string() + "/models");

    GameServices services;
    services.device = &device;
    services.store = &store;
    services.audio = &audio;
    services.audioPool = &pool;
    services.soundsDir = SoundsDir();
    services.models = drawn ? &models : nullptr;
    services.showFps = opt.showFps;
    services.serverBase = opt.scoreServer;
    if (services.serverBase.empty())
        if (const char* env = std::getenv("QUINDLE_SCORE_URL"); env && *env) services.serverBase = env;
    if (services.serverBase.empty()) services.serverBase = "http://127.0.0.1:18480/";
    // The dialogs' web pages: the config file of the data folder, then the command line.
    {
        DialogAddresses& addresses = Addresses();
        const std::string problems =
            ReadAddressesFile((std::filesystem::path(dataDir) / "quindle.conf").string(), addresses);
        if (!problems.empty()) std::fprintf(stderr, "quindle: %s", problems.c_str());
        if (!opt.privacyUrl.empty()) addresses.privacyPolicy = opt.privacyUrl;
        if (!opt.storeUrl.empty()) addresses.store = opt.storeUrl;
    }
    services.geocoderAddress = opt.geocoder;
    if (services.geocoderAddress.empty())
        if (const char* env = std::getenv("QUINDLE_GEOCODER_URL"); env && *env)
            services.geocoderAddress = env;
    services.location = opt.location;
    AdvertsOff() = opt.noAdverts;
    house_ads::Enabled() = true;  // the game's adverts are our own panels
    services.socialServer = opt.socialServer;
    if (services.socialServer.empty())
        if (const char* env = std::getenv("QUINDLE_SOCIAL_URL"); env && *env) services.socialServer = env;
    while (!services.socialServer.empty() && services.socialServer.back() == '/')
        services.socialServer.pop_back();
    // A headless run goes online only when a server is given, so that a seed keeps its run and its report
    // never depends on whether a server happens to be running here; offline, every request fails at once.
    const bool online = !opt.headless || !opt.scoreServer.empty() || std::getenv("QUINDLE_SCORE_URL") ||
                        !services.geocoderAddress.empty() || !services.socialServer.empty();
    std::unique_ptr<engine::HttpClient> http;
    if (online)
        http = engine::MakeHttpClient();
    else
        http = std::make_unique<engine::NullHttpClient>();
    services.http = http.get();
    // The desktop's location service where it runs (GeoClue2; $QUINDLE_LOCATION_BUS names another bus), when
    // the program goes online and no position or "off" is given.
    std::unique_ptr<engine::location::Provider> locationService;
    if (online && opt.location.empty()) {
        engine::location::GeoClueSettings geoclue;
        if (const char* env = std::getenv("QUINDLE_LOCATION_BUS"); env && *env) geoclue.busAddress = env;
        locationService = engine::location::MakeGeoClueProvider(geoclue);
    }
    services.locationProvider = locationService.get();
    struct ForgetLocation {  // the game's service lets go of it before it ends
        ~ForgetLocation() { LocationService::Device().Use(nullptr); }
    } forgetLocation;
    services.pictureCacheDir = dataDir + "/pictures";
    // The reminder: kept in the data folder; a window's game also hands it to the desktop (a user timer, or
    // the notification service while the game runs). Headless runs schedule nothing on the desktop.
    std::unique_ptr<engine::notify::Notifier> notifier;
    if (opt.headless) {
        notifier = engine::notify::MakeFileNotifier(dataDir + "/reminders.json");
    } else {
        engine::notify::DesktopSettings desktop;
        desktop.file = dataDir + "/reminders.json";
        desktop.now = [&device] { return engine::ToCalendarSeconds(device.Now()); };
        notifier = engine::notify::MakeDesktopNotifier(std::move(desktop));
    }
    services.notifier = notifier.get();
    // The room service of the live races: a real client when the program may race or draws a window.
    if (opt.race || !opt.headless) {
        engine::RoomSettings rooms;
        std::string address = opt.roomsServer;
        if (address.empty())
            if (const char* env = std::getenv("QUINDLE_ROOMS_URL"); env && *env) address = env;
        std::string why;
        if (!address.empty() && !races::ParseRoomsAddress(address, rooms, &why)) {
            std::fprintf(stderr, "quindle: room service address '%s': %s\n", address.c_str(), why.c_str());
            return 2;
        }
        races::UseRoomService(engine::MakeRoomClient(rooms));
    }
    InstallGame(world, services);
    world.LoadSceneNow("StartGame");
    Autopilot* autopilot = nullptr;
    if (opt.autopilot) {
        // It plays through the event system like a person; it stays across scene loads.
        engine::GameObject* player = world.CreateObject("Autopilot");
        world.DontDestroyOnLoad(player);
        autopilot = player->AddComponent<Autopilot>();
        if (opt.autopilotHold) autopilot->settings.holdTopSpeed = static_cast<float>(*opt.autopilotHold);
        autopilot->settings.race = opt.race;
        autopilot->settings.steer = !opt.autopilotNoSteer;
        autopilot->settings.shop = opt.autopilotShop;
    }

    std::unique_ptr<engine::Display> screen;
    if (drawn) {
        engine::DisplaySettings display;
        display.width = opt.width;
        display.height = opt.height;
        display.headless = opt.headless;
        display.fullscreen = opt.fullscreen;
        if (!opt.contentDir.empty()) display.contentDir = opt.contentDir;
        std::string why;
        screen = engine::Display::Create(world, display, &why);
        if (!screen) {
            std::fprintf(stderr, "quindle: %s\n", why.c_str());
            if (!opt.headless) return 1;
        }
    }
    races::UsePictureRenderer(screen ? &screen->renderer() : nullptr);
    ScreenshotTaker shots(screen.get(), opt.screenshots);
    double limitSeconds = opt.seconds ? *opt.seconds : 1e300;
    int64_t limitFrames = opt.frames ? *opt.frames : INT64_MAX;
    if (opt.headless && !opt.frames && !opt.seconds) limitFrames = 600;

    FrameTimeLog frameLog(opt.frameTimes);
    auto wallStart = std::chrono::steady_clock::now();
    int64_t frames = 0;
    while (frames < limitFrames && world.time().unscaledTime + 1e-9 < limitSeconds &&
           !device.QuitRequested()) {
        const auto frameStart = std::chrono::steady_clock::now();
        if (screen && !screen->PollEvents()) break;
        const auto polled = std::chrono::steady_clock::now();
        // Headless runs step a fixed frame time so that a seed gives the same run; a window follows the
        // clock.
        float dt = screen && !screen->headless() ? screen->FrameSeconds() : kHeadlessFrame;
        // A headless race keeps to the clock: the rival's device runs in real time.
        if (opt.race && opt.headless) {
            const auto due = wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(frames * double(kHeadlessFrame)));
            std::this_thread::sleep_until(due);
        }
        world.Step(dt);
        audio.Update(dt);
        const auto stepped = std::chrono::steady_clock::now();
        ++frames;
        if (opt.realtime && !(screen && !screen->headless()))
            std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(frames * kHeadlessFrame));
        bool shot = shots.Due(world.time().unscaledTime);
        engine::RenderStats drawn{};
        const auto drawStart = std::chrono::steady_clock::now();
        if (screen && (!screen->headless() || shot))
            drawn = screen->Draw();  // headless: only for a screenshot
        const auto drawEnd = std::chrono::steady_clock::now();
        if (shot) shots.Take();
        if (screen) screen->Present();
        if (frameLog.on()) {
            FrameTimeLog::Row& row = frameLog.Begin(wallStart, frameStart);
            row.pollMs = FrameTimeLog::Ms(polled - frameStart);
            row.stepMs = FrameTimeLog::Ms(stepped - polled);
            row.drawMs = FrameTimeLog::Ms(drawEnd - drawStart);
            row.gatherMs = drawn.gatherMilliseconds;
            row.submitMs = drawn.submitMilliseconds;
            if (screen) {
                row.swapMs = screen->lastPresent().swapMilliseconds;
                row.waitMs = screen->lastPresent().waitMilliseconds;
            }
            row.drawCalls = drawn.drawCalls;
            row.meshUploads = drawn.meshUploads;
            row.textureUploads = drawn.textureUploads;
            row.uploadBytes = drawn.uploadBytes;
            row.firstDrawStates = drawn.firstDrawStates;
            row.objects = static_cast<int64_t>(world.ObjectCount());
            row.status = Modules::statusGame;
            row.scene = world.ActiveSceneName();
        }
    }
    const double loopMs = FrameTimeLog::Ms(std::chrono::steady_clock::now() - wallStart);
    races::UsePictureRenderer(nullptr);
    races::UseRoomService(nullptr);
    store.Flush();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (frameLog.on() && !frameLog.Write(loopMs)) {
        std::fprintf(stderr, "quindle: cannot write the frame times '%s'\n", opt.frameTimes.c_str());
        return 1;
    }
    if (!opt.report.empty() && !WriteReport(opt.report, opt, frames, world.time().time, wall, autopilot)) {
        std::fprintf(stderr, "quindle: cannot write the report '%s'\n", opt.report.c_str());
        return 1;
    }
    std::printf("quindle: ran %lld frames (%.2f s of game time) in %.3f s, seed %llu, data in %s\n",
                static_cast<long long>(frames), world.time().unscaledTime, wall,
                static_cast<unsigned long long>(opt.seed), dataDir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::ParseResult parsed = app::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quindle: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(app::HelpText().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("quindle %s\n", kVersion);
        return 0;
    }
    // --content DIR stands for $QUINDLE_CONTENT_DIR: every kind of content (track, languages, models, clips,
    // characters, icons) is then read from DIR, by the check and by the game.
    if (!parsed.options.contentDir.empty())
        setenv("QUINDLE_CONTENT_DIR", parsed.options.contentDir.c_str(), 1);
    if (parsed.options.checkContent)
        return content_check::RunContentCheck(parsed.options.contentDir, stdout, stderr);
    return Run(parsed.options);
}
