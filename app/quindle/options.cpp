#include "app/quindle/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "platform/device/device.h"

namespace app {

namespace {

// The value field also decides the parsing: non-null makes ParseOptions require a value, null
// makes it refuse one and call apply with an empty string.
struct Flag {
    const char* name;
    const char* value;  // nullptr for a flag without value
    const char* help;
    std::function<std::string(Options&, const std::string&)> apply;  // returns an error or ""
};

// Accepts only text that is a number from end to end: for "12x" from_chars stops at the x, so ptr
// differs from end and the result is false. Leading spaces and a plus sign fail too, as does a
// number too large for T. Callers must not use out after a failure, since it may be unset.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

const std::vector<Flag>& Flags() {
    static const std::vector<Flag> flags = {
        {"--help", nullptr, "print this help and exit",
         [](Options& o, const std::string&) {
             o.help = true;
             return std::string();
         }},
        {"--version", nullptr, "print the version and exit",
         [](Options& o, const std::string&) {
             o.version = true;
             return std::string();
         }},
        {"--headless", nullptr, "run without a window, at a fixed frame time of 1/60 s",
         [](Options& o, const std::string&) {
             o.headless = true;
             return std::string();
         }},
        {"--realtime", nullptr, "headless: keep to the wall clock (one 1/60 s frame per 1/60 s)",
         [](Options& o, const std::string&) {
             o.realtime = true;
             return std::string();
         }},
        {"--frames", "N", "stop after N frames",
         [](Options& o, const std::string& v) {
             int64_t n;
             if (!ParseNumber(v, n) || n < 0)
                 return std::string("--frames wants a whole number >= 0, got '") + v + "'";
             o.frames = n;
             return std::string();
         }},
        {"--seconds", "S", "stop after S seconds of game time",
         [](Options& o, const std::string& v) {
             double s;
             if (!ParseNumber(v, s) || !(s >= 0) || !std::isfinite(s))
                 return std::string("--seconds wants a number >= 0, got '") + v + "'";
             o.seconds = s;
             return std::string();
         }},
        {"--seed", "N", "seed of the random source (default 1)",
         [](Options& o, const std::string& v) {
             uint64_t n;
             if (!ParseNumber(v, n)) return std::string("--seed wants a whole number >= 0, got '") + v + "'";
             o.seed = n;
             o.seedGiven = true;
             return std::string();
         }},
        {"--data-dir", "DIR", "folder of the saved data (default $QUINDLE_DATA_DIR, $XDG_DATA_HOME/quindle)",
         [](Options& o, const std::string& v) {
             if (v.empty()) return std::string("--data-dir wants a folder");
             o.dataDir = v;
             return std::string();
         }},
        {"--language", "NAME", "device language, e.g. English, Vietnamese (default from the environment)",
         [](Options& o, const std::string& v) {
             if (!engine::ParseLanguageSetting(v))
                 return std::string("--language: unknown language '") + v + "'";
             o.language = v;
             return std::string();
         }},
        {"--clock", "T", "set the device clock, e.g. 2026-03-05T10:00:00 (it runs on from there)",
         [](Options& o, const std::string& v) {
             if (!engine::ParseDateTime(v))
                 return std::string("--clock wants YYYY-MM-DDThh:mm:ss, got '") + v + "'";
             o.clock = v;
             return std::string();
         }},
        {"--autopilot", nullptr, "play by itself through the touch input",
         [](Options& o, const std::string&) {
             o.autopilot = true;
             return std::string();
         }},
        {"--autopilot-shop", nullptr, "the autopilot buys upgrades and hoverboards in the shop between runs",
         [](Options& o, const std::string&) {
             o.autopilotShop = true;
             return std::string();
         }},
        {"--autopilot-no-steer", nullptr, "the autopilot goes through the menus but never steers a run",
         [](Options& o, const std::string&) {
             o.autopilotNoSteer = true;
             return std::string();
         }},
        {"--autopilot-hold", "S",
         "seconds the autopilot holds the top speed before it stops dodging (default 20; -1: never)",
         [](Options& o, const std::string& v) {
             double s;
             if (!ParseNumber(v, s) || !std::isfinite(s) || s > 1e6)
                 return std::string("--autopilot-hold wants seconds, got '") + v + "'";
             o.autopilotHold = s;
             return std::string();
         }},
        {"--report", "FILE", "write a JSON run report to FILE when the program ends",
         [](Options& o, const std::string& v) {
             if (v.empty()) return std::string("--report wants a file");
             o.report = v;
             return std::string();
         }},
        {"--screenshots", "DIR", "write PNG screenshots to DIR every few seconds and at state changes",
         [](Options& o, const std::string& v) {
             if (v.empty()) return std::string("--screenshots wants a folder");
             o.screenshots = v;
             return std::string();
         }},
        {"--check-content", nullptr, "check every content file and exit (0 when all is well)",
         [](Options& o, const std::string&) {
             o.checkContent = true;
             return std::string();
         }},
        {"--content", "DIR", "folder of the content files (default: the shipped content)",
         [](Options& o, const std::string& v) {
             if (v.empty()) return std::string("--content wants a folder");
             o.contentDir = v;
             return std::string();
         }},
        {"--score-server", "URL",
         "base address of the score server (default $QUINDLE_SCORE_URL, else http://127.0.0.1:18480/)",
         [](Options& o, const std::string& v) {
             if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
                 return std::string("--score-server wants an http:// or https:// address, got '") + v + "'";
             o.scoreServer = v;
             return std::string();
         }},
        {"--social-server", "URL",
         "graph base address of the social network (default $QUINDLE_SOCIAL_URL, else an in-memory stand-in)",
         [](Options& o, const std::string& v) {
             if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
                 return std::string("--social-server wants an http:// or https:// address, got '") + v + "'";
             o.socialServer = v;
             while (!o.socialServer.empty() && o.socialServer.back() == '/') o.socialServer.pop_back();
             return std::string();
         }},
        {"--privacy-url", "URL",
         "address of the privacy policy page (default: privacy-url in quindle.conf of the data folder)",
         [](Options& o, const std::string& v) {
             if (!engine::IsOpenableUrl(v))
                 return std::string("--privacy-url wants an http:// or https:// address, got '") + v + "'";
             o.privacyUrl = v;
             return std::string();
         }},
        {"--store-url", "URL", "address of the game's app store page (default: store-url in quindle.conf)",
         [](Options& o, const std::string& v) {
             if (!engine::IsOpenableUrl(v))
                 return std::string("--store-url wants an http:// or https:// address, got '") + v + "'";
             o.storeUrl = v;
             return std::string();
         }},
        {"--geocoder", "URL",
         "address of the reverse geocoder's XML answers (default $QUINDLE_GEOCODER_URL, else a local one)",
         [](Options& o, const std::string& v) {
             if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
                 return std::string("--geocoder wants an http:// or https:// address, got '") + v + "'";
             o.geocoder = v;
             return std::string();
         }},
        {"--location", "LAT,LON|off",
         "the device's position for country detection, or off (default: the desktop's location service, "
         "GeoClue2 on the system bus or $QUINDLE_LOCATION_BUS, in a window or online)",
         [](Options& o, const std::string& v) {
             if (v == "off") {
                 o.location = v;
                 return std::string();
             }
             auto comma = v.find(',');
             char* end = nullptr;
             double lat = comma == std::string::npos ? 1e9 : std::strtod(v.c_str(), &end);
             bool latOk = end == v.c_str() + comma;
             double lon = comma == std::string::npos ? 1e9 : std::strtod(v.c_str() + comma + 1, &end);
             bool lonOk =
                 comma != std::string::npos && end == v.c_str() + v.size() && end != v.c_str() + comma + 1;
             if (!latOk || !lonOk || lat < -90 || lat > 90 || lon < -180 || lon > 180)
                 return std::string("--location wants LAT,LON in degrees (-90..90,-180..180), got '") + v +
                        "'";
             o.location = v;
             return std::string();
         }},
        {"--rooms-server", "URL",
         "address of the room service for live races (default $QUINDLE_ROOMS_URL, else "
         "http://127.0.0.1:2567)",
         [](Options& o, const std::string& v) {
             if (v.rfind("http://", 0) != 0)
                 return std::string("--rooms-server wants an http://HOST:PORT address, got '") + v + "'";
             o.roomsServer = v;
             return std::string();
         }},
        {"--race", nullptr,
         "with --autopilot: quick-match against another player through the room service and race",
         [](Options& o, const std::string&) {
             o.race = true;
             return std::string();
         }},
        {"--size", "WxH", "window size in pixels (default 480x800)",
         [](Options& o, const std::string& v) {
             auto x = v.find('x');
             int w, h;
             if (x == std::string::npos || !ParseNumber(v.substr(0, x), w) ||
                 !ParseNumber(v.substr(x + 1), h) || w < 64 || h < 64 || w > 16384 || h > 16384)
                 return std::string("--size wants WIDTHxHEIGHT (64 to 16384), got '") + v + "'";
             o.width = w;
             o.height = h;
             return std::string();
         }},
        {"--fullscreen", nullptr, "start in full screen (F11 toggles)",
         [](Options& o, const std::string&) {
             o.fullscreen = true;
             return std::string();
         }},
        {"--no-adverts", nullptr, "turn adverts off: none is loaded or shown, rewarded videos pay nothing",
         [](Options& o, const std::string&) {
             o.noAdverts = true;
             return std::string();
         }},
        {"--show-fps", nullptr, "show the frame rate on the loading screen",
         [](Options& o, const std::string&) {
             o.showFps = true;
             return std::string();
         }},
        {"--frame-times", "FILE", "write one CSV line per frame: its time, where it went, what ran",
         [](Options& o, const std::string& v) {
             if (v.empty()) return std::string("--frame-times wants a file");
             o.frameTimes = v;
             return std::string();
         }},
    };
    return flags;
}

}  // namespace

// Expects the arguments without the program name. A repeated flag overwrites its earlier value.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        // Splits at the first equals sign, so "--report=a=b" gives the value "a=b". With
        // "--report=" the value is empty but still counts as given, so the next argument is not
        // consumed.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInlineValue = true;
        }
        const Flag* flag = nullptr;
        for (const Flag& f : Flags())
            if (arg == f.name) flag = &f;
        if (!flag) {
            result.error = "unknown option '" + arg + "' (see --help)";
            return result;
        }
        if (flag->value) {
            if (!hasInlineValue) {
                if (i + 1 >= args.size()) {
                    result.error = std::string(flag->name) + " needs a value " + flag->value;
                    return result;
                }
                // Advancing i keeps the loop from reading the value as a flag. The value may begin
                // with a dash, as in "--autopilot-hold -1".
                value = args[++i];
            }
        } else if (hasInlineValue) {
            result.error = std::string(flag->name) + " takes no value";
            return result;
        }
        std::string err = flag->apply(result.options, value);
        if (!err.empty()) {
            // Flags applied before the failure remain in result.options, so callers should test
            // error first.
            result.error = err;
            return result;
        }
    }
    return result;
}

std::string HelpText() {
    std::ostringstream out;
    out << "Usage: quindle [options]\n\nQuindle, an endless runner. Options:\n";
    for (const Flag& f : Flags()) {
        std::string left = std::string("  ") + f.name + (f.value ? std::string(" ") + f.value : "");
        out << left;
        // Pads the left part to 22 characters: "  --frames N" has 12 and gets 10 spaces. A longer
        // one would get just the single space written before the help text.
        for (size_t pad = left.size(); pad < 22; ++pad) out << ' ';
        out << ' ' << f.help << '\n';
    }
    return out.str();
}

}  // namespace app
