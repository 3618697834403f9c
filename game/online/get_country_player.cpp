#include "game/online/get_country_player.h"

#include <charconv>
#include <sstream>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/localization/country_codes.h"
#include "game/online/online_services.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/xml/xml.h"

LocationService& LocationService::Device() {
    static LocationService service;
    return service;
}

LocationService::Position LocationService::lastData() const {
    if (!provider) return {};
    const engine::location::Position p = provider->Last();
    return {static_cast<float>(p.latitude), static_cast<float>(p.longitude)};
}

void LocationService::Use(engine::location::Provider* source) {
    if (provider) provider->Stop();
    fixed.reset();
    provider = source;
}

void LocationService::UseFixed(Position position) {
    Use(nullptr);
    fixed =
        engine::location::MakeFixedProvider({.latitude = position.latitude, .longitude = position.longitude});
    provider = fixed.get();
}

std::optional<LocationService::Position> LocationService::ParsePosition(std::string_view text) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    Position p;
    auto read = [](std::string_view part, float& out) {
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return error == std::errc() && end == part.data() + part.size();
    };
    if (!read(text.substr(0, comma), p.latitude) || !read(text.substr(comma + 1), p.longitude))
        return std::nullopt;
    if (p.latitude < -90 || p.latitude > 90 || p.longitude < -180 || p.longitude > 180) return std::nullopt;
    return p;
}

std::string GetCountryPlayer::GeocodeAddress(const std::string& base, float latitude, float longitude) {
    // The numbers in their shortest form that reads back the same ("48.8566", "2.35").
    auto number = [](float v) {
        char buffer[32];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
        return std::string(buffer, error == std::errc() ? end : buffer);
    };
    return base + "?latlng=" + number(latitude) + "," + number(longitude) + "&sensor=true";
}

std::optional<std::string> GetCountryPlayer::CountryFromAnswer(std::string_view xml) {
    std::string why;
    auto doc = engine::ParseXml(xml, {}, &why);
    if (!doc) {
        engine::Log("country: the geocoder's answer is not XML (", why, ")");
        return std::nullopt;
    }
    const engine::XmlElement* status = doc->FindFirst("status");
    if (!status || status->text != "OK") return std::nullopt;
    const engine::XmlElement* result = doc->FindFirst("result");
    if (!result) return std::nullopt;
    for (const engine::XmlElement& component : result->children) {
        if (component.name != "address_component") continue;
        std::string code;
        bool country = false;
        for (const engine::XmlElement& part : component.children) {
            if (part.name == "short_name") code = part.text;
            if (part.name == "type" && part.text == "country") country = true;
        }
        if (country) {
            if (code.empty()) return std::nullopt;
            return code;
        }
    }
    return std::nullopt;
}

void GetCountryPlayer::Start() {
    const std::string stored = SaveLoadData::LoadData(nameVarCodeCountry, true);
    if (stored.empty() || stored == "Null") {
        std::string language = "Unknown";
        if (Modules::device) language = std::string(engine::LanguageName(Modules::device->Language()));
        SaveLoadData::SaveData(nameVarCodeCountry, ToCountryCode(language), true);
    }
    if (LocationService::Device().isEnabledByUser()) StartCoroutine(CheckLocation());
}

engine::Routine GetCountryPlayer::CheckLocation() {
    LocationService& location = LocationService::Device();
    location.Start();
    int maxWait = 20;
    while (location.status() == LocationService::Status::Initializing && maxWait >= 1) {
        co_await engine::WaitSeconds{1};
        --maxWait;
    }
    // Failed (no service, access refused, no answer), or stopped meanwhile: the location is not known.
    if (maxWait < 1 || location.status() != LocationService::Status::Running) {
        location.Stop();
        co_return;
    }
    const LocationService::Position at = location.lastData();
    location.Stop();
    const std::string address = GeocodeAddress(Modules::linkGeocoder, at.latitude, at.longitude);
    engine::Log("country: ", address);
    engine::HttpRequestPtr request = online::Services::Http().Get(address);
    co_await engine::WaitRequest(*request);
    if (!request->ok()) {
        engine::Log("country: the geocoder did not answer (", request->error(), ")");
        co_return;
    }
    if (auto code = CountryFromAnswer(request->body())) {
        SaveLoadData::SaveData(nameVarCodeCountry, *code, true);
        engine::Log("country: ", *code);
    }
}
