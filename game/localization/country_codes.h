// The device-language map: the device's system language (by its name, "English", "Chinese
// (simplified)", "Serbo-Croatian", ...) to the two-letter code that the language choice and the score
// requests use. The codes stand as the score server has always received them, also where they differ
// from the usual country codes (Basque "US", Bulgarian "BJ", Czech "HK", Faroese "FU", Greek "JR",
// Serbo-Croatian "SP"): the server groups players by this text.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace localization {

using CountryCodeMap = std::map<std::string, std::string, std::less<>>;

/// The name of the language a device cannot identify.
inline constexpr std::string_view unidentifiedLanguage = "Unknown";
/// The code of a language the map does not know.
inline constexpr std::string_view unidentifiedCode = "Null";

/// The map, built on first use (safe to call at any time).
const CountryCodeMap& CountryCodes();

}  // namespace localization

/// The device-language map (the same object as `localization::CountryCodes()`).
extern const localization::CountryCodeMap& COUTRY_CODES;

/// The code of a system language name; "Null" for a language without an entry. Names match exactly.
std::string ToCountryCode(std::string_view language);
