// The player's country for the country leaderboard: once per game start, the device language's code when
// none is stored, then, when the location service is on, the country at the device's position from the
// reverse geocoder's XML answer. The code is stored under "CodeCountry".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/location/location.h"
#include "platform/scene/scene.h"

/// The device's position service, over a platform location provider: none (location off), the position of
/// the program's --location, or the desktop's location service (GeoClue2), which answers after a while or
/// fails (no service, access refused, no answer in time).
struct LocationService {
    using Status = engine::location::Status;
    struct Position {
        float latitude = 0, longitude = 0;
    };

    bool isEnabledByUser() const { return provider != nullptr; }
    void Start() {
        if (provider) provider->Start();
    }
    void Stop() {
        if (provider) provider->Stop();
    }
    Status status() const { return provider ? provider->GetStatus() : Status::Stopped; }
    Position lastData() const;

    /// Reads the position from `source` (not owned; null: location off).
    void Use(engine::location::Provider* source);
    /// Reports `position` (a fixed provider owned here).
    void UseFixed(Position position);

    /// The process's service (set at start-up).
    static LocationService& Device();
    /// "LAT,LON" in degrees; nothing for anything else.
    static std::optional<Position> ParsePosition(std::string_view text);

private:
    engine::location::Provider* provider = nullptr;
    std::unique_ptr<engine::location::Provider> fixed;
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
