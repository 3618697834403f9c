#include "game/localization/language_rules.h"

#include "game/localization/all_languages.h"
#include "game/localization/country_codes.h"

namespace localization {

bool IsRightToLeft(int indexLanguage) {
    return indexLanguage == AllLanguages::IndexOfShort("SA");
}

StartLanguage ChooseStartLanguage(int indexLanguage, int autoCheckLang, std::string_view systemLanguage,
                                  std::string_view savedCode) {
    StartLanguage result{indexLanguage, autoCheckLang, false};
    if (autoCheckLang == 1) {
        const int fromDevice = AllLanguages::IndexOfShort(ToCountryCode(systemLanguage));
        if (fromDevice >= 0 && AllLanguages::listSupport[static_cast<std::size_t>(fromDevice)]) {
            return StartLanguage{fromDevice, 0, true};
        }
    }
    int saved = AllLanguages::IndexOfShort(savedCode);
    if (saved < 0) saved = 0;
    if (AllLanguages::listSupport[static_cast<std::size_t>(saved)]) result.indexLanguage = saved;
    result.indexLanguage = AllLanguages::SafeIndex(result.indexLanguage);
    return result;
}

int CountTextCharacters(std::string_view text) {
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        bool valid = i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        i += valid ? length : 1;
        ++count;
    }
    return count;
}

float AutoScaleWidth(float widthStart, float widthPerUnit, std::string_view text) {
    return widthStart + widthPerUnit * static_cast<float>(CountTextCharacters(text));
}

}  // namespace localization
