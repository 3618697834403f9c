// Setting the game up in a world: the services it uses and the scenes it is made of.
#pragma once

#include <string>

namespace engine {
class ModelLibrary;
class AudioPool;
class AudioSystem;
class Device;
class HttpClient;
class KeyValueStore;
class World;
}  // namespace engine

namespace engine::notify {
class Notifier;
}
namespace engine::location {
class Provider;
}

struct GameServices {
    engine::Device* device = nullptr;
    engine::KeyValueStore* store = nullptr;
    engine::AudioSystem* audio = nullptr;  ///< null: no sound
    engine::AudioPool* audioPool = nullptr;
    std::string soundsDir;        ///< folder of the synthesised clips
    std::string serverBase;       ///< score server address; empty keeps the default
    std::string geocoderAddress;  ///< reverse geocoder's XML address; empty keeps the default
    engine::HttpClient* http =
        nullptr;                  ///< every online request (score server, pictures, geocoder); null: none
    std::string pictureCacheDir;  ///< downloaded pictures; empty: not kept on disk
    std::string location;         ///< "LAT,LON" standing in for the device's position
    engine::location::Provider* locationProvider = nullptr;  ///< without `location`: null = location off
    engine::notify::Notifier* notifier = nullptr;  ///< the reminder's local notifications; null: none
    std::string socialServer;  ///< graph base address of the social network; empty: the in-memory kit
    std::string socialAppId = "quindle";           ///< the game's application identity on the social network
    const engine::ModelLibrary* models = nullptr;  ///< drawn looks; null when nothing is drawn
    bool showFps = false;                          ///< the loading screen shows the frame rate
};

/// Hands the services to the game state, loads the language tables and registers the scenes
/// "StartGame" (counts the start, loads the saved data and the resources, builds the pools behind the
/// loading screen, then loads the main scene) and "MainGame".
void InstallGame(engine::World& world, const GameServices& services);
