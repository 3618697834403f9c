// Device services: the unique identifier, the system language, the local date and time, the screen,
// opening a web address, quitting and the target frame rate.
//
// One Device is made at start-up from the command-line settings and used on the game thread.
// Nothing here throws; outside input (files, environment, addresses) is checked and falls back to a
// documented value with a log line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// ---- System language ----------------------------------------------------------------------------

/// The languages a device can report, in the order of their names. `Unknown` is a language the
/// device cannot identify (also the "C" and "POSIX" locales).
enum class SystemLanguage {
    Afrikaans,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    ChineseSimplified,
    ChineseTraditional,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    Unknown,
};

/// Every language above, Unknown last.
const std::vector<SystemLanguage>& AllSystemLanguages();

/// The language's name: "English", "Greek", "Vietnamese", "Chinese (simplified)",
/// "Chinese (traditional)", "Serbo-Croatian", ..., and "Unknown".
std::string_view LanguageName(SystemLanguage language);

/// The language of a POSIX locale name or language tag: "vi_VN.UTF-8" -> Vietnamese,
/// "zh_TW" -> ChineseTraditional, "sr@latin" -> SerboCroatian, "pt-BR" -> Portuguese; "C", "POSIX",
/// "", and codes of other languages -> Unknown.
SystemLanguage LanguageFromLocale(std::string_view locale);

/// The language the environment asks for: the first non-empty of LANGUAGE (its first non-empty entry
/// of the ':'-separated list), LC_ALL, LC_MESSAGES, LANG; Unknown when none is set.
SystemLanguage LanguageFromEnvironment();
/// The same rule on given values (for tests and other callers with their own environment).
SystemLanguage LanguageFromVariables(std::string_view language, std::string_view lcAll,
                                     std::string_view lcMessages, std::string_view lang);

/// The value of a --language setting: a language name as LanguageName gives it (any letter case,
/// spaces, '-' and brackets optional: "serbocroatian", "Chinese (Simplified)") or a locale ("vi_VN").
/// Nothing for text that names no language.
std::optional<SystemLanguage> ParseLanguageSetting(std::string_view text);

// ---- Date and time ------------------------------------------------------------------------------

/// A local date and time (no time zone), to the second.
struct DateTime {
    int year = 1970;
    int month = 1;   ///< 1..12
    int day = 1;     ///< 1..31
    int hour = 0;    ///< 0..23
    int minute = 0;  ///< 0..59
    int second = 0;  ///< 0..59

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

/// "2026-03-05T10:00:00" (a space instead of 'T' is accepted too). Nothing for any other text or a date
/// that does not exist (2026-02-30).
std::optional<DateTime> ParseDateTime(std::string_view text);
/// "2026-03-05T10:00:00".
std::string FormatDateTime(const DateTime& time);
/// Seconds since 1970-01-01T00:00:00 on the same calendar (days are 86400 s long): the difference
/// of two results is the time between them.
std::int64_t ToCalendarSeconds(const DateTime& time);
DateTime FromCalendarSeconds(std::int64_t seconds);

/// The device's local clock. By default it reads the system's local time. Set() puts it at a given
/// time, from which it runs on in real time (or stands still while paused); Advance() moves it by hand.
class Clock {
public:
    /// Seconds of a steady real-time source; the default is the system's monotonic clock.
    using RealTimeSource = std::function<double()>;

    explicit Clock(RealTimeSource realTime = {});

    DateTime Now() const;

    /// From now on the clock reads `time`, then runs on from it (a paused clock stays paused at it).
    void Set(const DateTime& time);
    /// Back to the system's local time (ending Set and Advance).
    void UseSystemTime();
    /// True after Set() (or Pause) until UseSystemTime().
    bool IsSet() const;

    /// A paused clock stands still but for Advance(); a paused system clock is held at its reading.
    void SetPaused(bool paused);
    bool IsPaused() const;

    /// Moves the clock by `seconds` (negative goes back; more than 9e9 s either way is ignored).
    void Advance(double seconds);

    /// The UTC instant of the reading, in seconds since 1970: the local reading less the zone's offset
    /// from UTC. A change of zone moves the local reading and the offset together and leaves it alone.
    std::int64_t NowUtcSeconds() const;
    /// From now on the zone is `seconds` ahead of UTC (instead of the system's zone).
    void SetUtcOffset(std::int64_t seconds);
    /// The zone's offset from UTC in seconds: as set, or the system's at the current reading.
    std::int64_t UtcOffset() const;

private:
    std::int64_t RealNanos() const;
    std::int64_t SystemLocalNanos() const;
    std::int64_t NowNanos() const;

    RealTimeSource realTime;
    bool set = false;
    bool paused = false;
    std::int64_t baseNanos = 0;    // calendar time at `anchorNanos` (set) or offset from system time
    std::int64_t anchorNanos = 0;  // real time when `baseNanos` was last taken
    bool offsetSet = false;
    std::int64_t utcOffset = 0;  // seconds, when offsetSet
};

// ---- Web addresses ------------------------------------------------------------------------------

/// True for an absolute http or https address that is safe to hand to a browser: scheme "http" or
/// "https" (any case), "//", a host name, IPv4 address or [IPv6] address, an optional port 1-65535,
/// then printable ASCII only (no spaces, quotes, '<', '>', '\', '^', '`', '{', '|', '}'), no user
/// name or password, at most 2048 characters.
bool IsOpenableUrl(std::string_view url);

/// Starts the browser on an address; true when it was started.
using UrlLauncher = std::function<bool(const std::string& url)>;

/// Starts `xdg-open` with the address as its one argument (posix_spawnp, no shell) and does not wait
/// for it. False, logged, when it cannot be started.
bool LaunchWithXdgOpen(const std::string& url);

// ---- The device ---------------------------------------------------------------------------------

struct DeviceSettings {
    std::string dataDir{};             ///< folder of the identifier file; empty = ResolveDataDir()
    std::string language{};            ///< --language value; empty = from the environment
    std::string clock{};               ///< --clock value ("2026-03-05T10:00:00"); empty = system time
    int screenWidth = 480;             ///< pixels
    int screenHeight = 800;            ///< pixels
    int targetFrameRate = 60;          ///< frames per second; 0 or less = as fast as possible
    UrlLauncher urlLauncher{};         ///< empty = LaunchWithXdgOpen
    Clock::RealTimeSource realTime{};  ///< for the clock; empty = the system's monotonic clock
};

class Device {
public:
    /// A bad language or clock value is logged and ignored (the app checks them first with
    /// ParseLanguageSetting / ParseDateTime to report them as errors).
    explicit Device(DeviceSettings settings = {});

    /// At least 16 characters of digits and capital letters, random from the system, made on the first
    /// call and kept in the file "device-id" of the data folder for later starts. When the folder cannot
    /// be written, the identifier lasts for this run only (logged).
    const std::string& UniqueIdentifier();

    SystemLanguage Language() const { return language; }
    std::string_view LanguageName() const { return engine::LanguageName(language); }
    void SetLanguage(SystemLanguage value) { language = value; }

    Clock& GetClock() { return clock; }
    const Clock& GetClock() const { return clock; }
    DateTime Now() const { return clock.Now(); }

    int ScreenWidth() const { return screenWidth; }
    int ScreenHeight() const { return screenHeight; }
    /// Sizes below 1 pixel are logged and ignored.
    void SetScreenSize(int width, int height);

    int TargetFrameRate() const { return targetFrameRate; }
    void SetTargetFrameRate(int framesPerSecond) { targetFrameRate = framesPerSecond; }

    /// Opens the address in the browser when IsOpenableUrl accepts it; false (logged) otherwise or when
    /// the browser could not be started.
    bool OpenUrl(std::string_view url);

    /// Asks the program to end; the app's loop ends after the current frame.
    void Quit() { quitRequested = true; }
    bool QuitRequested() const { return quitRequested; }

    const std::string& DataDir() const { return dataDir; }

private:
    std::string dataDir;
    std::string uniqueIdentifier;
    SystemLanguage language = SystemLanguage::Unknown;
    Clock clock;
    int screenWidth = 480;
    int screenHeight = 800;
    int targetFrameRate = 60;
    UrlLauncher urlLauncher;
    bool quitRequested = false;
};

}  // namespace engine
