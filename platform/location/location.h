// The device's position for country detection: a fixed one (the program's --location), or the desktop's
// location service, GeoClue2 on the system bus, asked on a worker thread.
//
//   auto provider = engine::location::MakeGeoClueProvider({});
//   provider->Start();                    // returns at once; the status is Initializing
//   ... each frame or second: provider->GetStatus() == Status::Running -> provider->Last()
//   provider->Stop();                     // returns at once
//
// Start, Stop and the readers never block and are called from one thread (the game's). A service that is
// not there, refuses the game or does not answer in time ends in Failed, with the reason in Problem() and a
// log line.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace engine::location {

enum class Status { Stopped, Initializing, Running, Failed };

struct Position {
    double latitude = 0, longitude = 0;  ///< degrees
    double accuracy = 0;                 ///< metres; 0 when unknown
};

class Provider {
public:
    virtual ~Provider() = default;
    /// Starts looking for the position (again after a Stop).
    virtual void Start() = 0;
    /// Stops looking; the last position stays readable.
    virtual void Stop() = 0;
    virtual Status GetStatus() const = 0;
    /// The last position found (zeros before the first).
    virtual Position Last() const = 0;
    /// Why the status is Failed; empty otherwise.
    virtual std::string Problem() const = 0;
};

/// Reports `position` at once on every Start.
std::unique_ptr<Provider> MakeFixedProvider(Position position);

struct GeoClueSettings {
    std::string busAddress;             ///< a D-Bus address; empty: the system bus
    std::string desktopId = "quindle";  ///< the name of the game's .desktop file, which GeoClue checks
    /// GeoClue's accuracy levels: 1 country, 4 city, 5 neighbourhood, 6 street, 8 exact. The city is
    /// enough to tell the country, even near a border.
    unsigned accuracyLevel = 4;
    std::chrono::milliseconds callTimeout{5000};  ///< each call to the service
    std::chrono::milliseconds fixTimeout{15000};  ///< from Start to the first position
};

/// GeoClue2: the manager's AvailableAccuracyLevel (0: location turned off on the desktop), Manager.GetClient,
/// the client's DesktopId and RequestedAccuracyLevel, Start, then the Latitude and Longitude of each
/// LocationUpdated; the client is stopped and the connection closed on Stop.
std::unique_ptr<Provider> MakeGeoClueProvider(GeoClueSettings settings);

}  // namespace engine::location
