#include "game/localization/country_codes.h"

namespace localization {

const CountryCodeMap& CountryCodes() {
    static const CountryCodeMap codes{
        {"Afrikaans", "ZA"},
        {"Arabic", "SA"},
        {"Basque", "US"},
        {"Belarusian", "BY"},
        {"Bulgarian", "BJ"},
        {"Catalan", "ES"},
        {"Chinese", "CN"},
        {"Chinese (simplified)", "CN"},
        {"Chinese (traditional)", "CN"},
        {"Czech", "HK"},
        {"Danish", "DK"},
        {"Dutch", "BE"},
        {"English", "US"},
        {"Estonian", "EE"},
        {"Faroese", "FU"},
        {"Finnish", "FI"},
        {"French", "FR"},
        {"German", "DE"},
        {"Greek", "JR"},
        {"Hebrew", "IL"},
        {"Hungarian", "HU"},
        {"Icelandic", "IS"},
        {"Indonesian", "ID"},
        {"Italian", "IT"},
        {"Japanese", "JP"},
        {"Korean", "KR"},
        {"Latvian", "LV"},
        {"Lithuanian", "LT"},
        {"Norwegian", "NO"},
        {"Polish", "PL"},
        {"Portuguese", "PT"},
        {"Romanian", "RO"},
        {"Russian", "RU"},
        {"Serbo-Croatian", "SP"},
        {"Slovak", "SK"},
        {"Slovenian", "SI"},
        {"Spanish", "ES"},
        {"Swedish", "SE"},
        {"Thai", "TH"},
        {"Turkish", "TR"},
        {"Ukrainian", "UA"},
        {"Vietnamese", "VN"},
        {std::string(unidentifiedLanguage), std::string(unidentifiedCode)},
    };
    return codes;
}

}  // namespace localization

// Bound while static objects are initialised, so an initialiser in another source file may run
// before it. The lookup below calls the function directly and does not depend on that order.
const localization::CountryCodeMap& COUTRY_CODES = localization::CountryCodes();

std::string ToCountryCode(std::string_view language) {
    const localization::CountryCodeMap& codes = localization::CountryCodes();
    const auto found = codes.find(language);
    return found != codes.end() ? found->second : std::string(localization::unidentifiedCode);
}
