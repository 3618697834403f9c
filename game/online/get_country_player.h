// The player's country for the country leaderboard: once per game start, the device language's code when
// none is stored, then, when the location service is on, the country at the device's position from the
// reverse geocoder's XML answer. The code is stored under "CodeCountry".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/scene/scene.h"

/// The device's position service. On the desktop there is none: it is off unless a position is given
/// (the program's --location), which it then reports at once.
struct LocationService {
    enum class Status { Stopped, Initializing, Running, Failed };
    struct Position {
        float latitude = 0, longitude = 0;
    };
    std::optional<Position> given;  ///< the position it reports; nothing: location access is off
    Status status = Status::Stopped;

    bool isEnabledByUser() const { return given.has_value(); }
    void Start() { status = given ? Status::Running : Status::Failed; }
    void Stop() { status = Status::Stopped; }
    Position lastData() const { return given.value_or(Position{}); }

    /// The process's service (set at start-up).
    static LocationService& Device();
    /// "LAT,LON" in degrees; nothing for anything else.
    static std::optional<Position> ParsePosition(std::string_view text);
};

class GetCountryPlayer : public engine::Behaviour<GetCountryPlayer> {
public:
    std::string nameVarCodeCountry = "CodeCountry";

    void Start() override;
    engine::Routine CheckLocation();

    /// The country code of a geocoder answer: the short name of the first result's first address
    /// component of type "country"; nothing when the answer is not well-formed, its status is not "OK" or it
    /// has no country.
    static std::optional<std::string> CountryFromAnswer(std::string_view xml);
    /// The geocoder's request for a position.
    static std::string GeocodeAddress(const std::string& base, float latitude, float longitude);
};
