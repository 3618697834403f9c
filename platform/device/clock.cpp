// Local dates and times, and the settable clock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/device/device.h"

namespace engine {
namespace {

// Converts between calendar dates and a plain count of seconds, and builds a clock on top of that
// count. The clock keeps one base value in nanoseconds: an offset while it follows the system, a
// reading of its own once set or paused. NowNanos turns this state into the current reading, and
// Now cuts that to whole seconds and makes a date of it. Setting, pausing and advancing only
// change the stored state, without locking.
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // The year is taken to start in March, which puts the leap day at its end; January and
    // February count to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // 153 is the length of five months from March on, so March has 0 days before it and April 31.
    // For 2026-03-05 the day of the year is 4, the day of the era 9500, and the result 5 * 146097
    // + 9500 - 719468 = 20517.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. Day 20517 is day 9500 of era 5, so (9500 -
    // 6) / 365 = 26 and the year is 2026.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1 to 12, as it indexes the table; ParseDateTime tests it before it calls
    // this.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Plain division cuts towards zero, which would misplace times before 1970: second -1 must fall on
// day -1, leaving 86399 seconds, or 23:59:59.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Reads exactly `width` digits at `pos`.
bool ReadNumber(std::string_view text, std::size_t pos, std::size_t width, int& out) {
    if (pos + width > text.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<DateTime> ParseDateTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    DateTime t;
    if (!ReadNumber(text, 0, 4, t.year) || !ReadNumber(text, 5, 2, t.month) ||
        !ReadNumber(text, 8, 2, t.day) || !ReadNumber(text, 11, 2, t.hour) ||
        !ReadNumber(text, 14, 2, t.minute) || !ReadNumber(text, 17, 2, t.second)) {
        return std::nullopt;
    }
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59) {
        return std::nullopt;
    }
    return t;
}

std::string FormatDateTime(const DateTime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::int64_t ToCalendarSeconds(const DateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime FromCalendarSeconds(std::int64_t seconds) {
    const std::int64_t days = FloorDiv(seconds, 86400);
    const std::int64_t rest = seconds - days * 86400;
    DateTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

Clock::Clock(RealTimeSource source) : realTime(std::move(source)) {}

std::int64_t Clock::RealNanos() const {
    if (realTime) return static_cast<std::int64_t>(std::llround(realTime() * 1e9));
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The system's local time shifted by `baseNanos`, as calendar nanoseconds.
std::int64_t Clock::SystemLocalNanos() const {
    // The offset goes on before the conversion, so the time zone rules applied are those of the
    // shifted moment.
    const std::int64_t utc = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count() +
                             baseNanos;
    const std::time_t seconds = static_cast<std::time_t>(FloorDiv(utc, kNanosPerSecond));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return utc;
    // A leap second can be reported as 60 and is held at 59, the highest a DateTime takes.
    const DateTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
    return ToCalendarSeconds(t) * kNanosPerSecond +
           (utc - static_cast<std::int64_t>(seconds) * kNanosPerSecond);
}

std::int64_t Clock::NowNanos() const {
    if (!set) return SystemLocalNanos();
    return paused ? baseNanos : baseNanos + (RealNanos() - anchorNanos);
}

DateTime Clock::Now() const {
    return FromCalendarSeconds(FloorDiv(NowNanos(), kNanosPerSecond));
}

void Clock::Set(const DateTime& time) {
    const bool keepPaused = set && paused;
    set = true;
    paused = keepPaused;
    baseNanos = ToCalendarSeconds(time) * kNanosPerSecond;
    anchorNanos = RealNanos();
}

void Clock::UseSystemTime() {
    set = false;
    paused = false;
    baseNanos = 0;
    anchorNanos = 0;
}

bool Clock::IsSet() const {
    return set;
}

void Clock::SetPaused(bool pause) {
    if (pause == (set && paused)) return;
    if (pause) {
        // The reading must be taken before the flags change, because NowNanos chooses its formula
        // by them.
        baseNanos = NowNanos();
        set = true;
        paused = true;
    } else {
        // Moves the anchor past the pause: a clock held at 10:00:00 for 30 seconds goes on from
        // 10:00:00. It does not return to the system time.
        anchorNanos = RealNanos();
        paused = false;
    }
}

bool Clock::IsPaused() const {
    return set && paused;
}

void Clock::Advance(double seconds) {
    // About 300 years either way is as far as the clock's nanoseconds reach.
    if (!std::isfinite(seconds) || std::abs(seconds) > 9e9) return;
    // All three formulas for the current time include the base, so this one addition moves a
    // system, running or paused clock alike.
    baseNanos += static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

std::int64_t Clock::UtcOffset() const {
    if (offsetSet) return utcOffset;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return static_cast<std::int64_t>(local.tm_gmtoff);
}

void Clock::SetUtcOffset(std::int64_t seconds) {
    offsetSet = true;
    utcOffset = seconds;
}

std::int64_t Clock::NowUtcSeconds() const {
    return FloorDiv(NowNanos(), kNanosPerSecond) - UtcOffset();
}

}  // namespace engine
