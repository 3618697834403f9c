// Command-line options of the game program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::optional<int64_t> frames;  ///< stop after this many frames
    std::optional<double> seconds;  ///< stop after this many seconds of game time (headless) or real time
    uint64_t seed = 1;              ///< seed of the one random source
    bool seedGiven = false;
    std::string dataDir;                  ///< --data-dir
    std::string language;                 ///< --language NAME
    std::string clock;                    ///< --clock 2026-03-05T10:00:00
    bool autopilot = false;               ///< plays by itself through the touch input
    std::optional<double> autopilotHold;  ///< --autopilot-hold S: seconds at the top speed before it lets go
    std::string report;                   ///< --report FILE: run report as JSON when the program ends
    std::string screenshots;              ///< --screenshots DIR
    bool checkContent = false;            ///< --check-content: checks the content files and exits
    std::string contentDir;               ///< --content DIR (default: the shipped content)
    std::string geocoder;        ///< --geocoder URL (else $QUINDLE_GEOCODER_URL, else the local default)
    bool realtime = false;       ///< --realtime: a headless run keeps to the wall clock
    std::string location;        ///< --location LAT,LON or "off"; empty: the desktop's location service
    std::string scoreServer;     ///< --score-server URL (else $QUINDLE_SCORE_URL, else the local default)
    std::string privacyUrl;      ///< --privacy-url URL (else the config file's, else the built-in address)
    std::string storeUrl;        ///< --store-url URL
    std::string socialServer;    ///< --social-server URL (else $QUINDLE_SOCIAL_URL, else the in-memory kit)
    std::string roomsServer;     ///< --rooms-server URL (else $QUINDLE_ROOMS_URL, else the local default)
    bool autopilotShop = false;  ///< --autopilot-shop: the autopilot spends coins in the shop between runs
    bool race = false;           ///< --race: the autopilot quick-matches and races through the room service
    bool autopilotNoSteer = false;  ///< --autopilot-no-steer: it never steers a run
    int width = 480;                ///< window width in pixels
    int height = 800;               ///< window height in pixels
    bool fullscreen = false;
    bool noAdverts = false;  ///< --no-adverts: no advert is loaded or shown
    bool showFps = false;    ///< --show-fps: the frame-rate display of the loading screen
    std::string frameTimes;  ///< --frame-times FILE: one CSV line per frame, where its time went
};

struct ParseResult {
    Options options;
    std::string error;  ///< one line naming the bad flag or value; empty when parsing succeeded
};

ParseResult ParseOptions(const std::vector<std::string>& args);

/// The --help text: every flag, one line each.
std::string HelpText();

}  // namespace app
