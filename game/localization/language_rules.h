// Rules of the language choice and of the language list's labels that need no UI.
#pragma once

#include <string_view>

namespace localization {

/// The result of the language step of loading the saved data.
struct StartLanguage {
    int indexLanguage = 0;
    int autoCheckLang = 1;
    /// True when the device's language was taken: `indexLanguage` and `autoCheckLang` (now 0) are to be
    /// stored ("SaveSetLanguage", "SaveCheckLanguage").
    bool takenFromDevice = false;
};

/// The language at start-up. While `autoCheckLang` is 1, the device language (`systemLanguage`, a name
/// as the device gives it) is turned into a code; a supported language with that code is taken and the
/// check ends. Otherwise `savedCode` ("SaveSetLanguage"; pass "EN" when nothing is stored) chooses: a
/// code of the table gives its index, any other code English; an unsupported language there keeps
/// `indexLanguage`. A negative or too large index ends as 0.
StartLanguage ChooseStartLanguage(int indexLanguage, int autoCheckLang, std::string_view systemLanguage,
                                  std::string_view savedCode);

/// True for a language read from right to left (Arabic): its pages are laid out mirrored.
bool IsRightToLeft(int indexLanguage);

/// The number of characters (code points) of a UTF-8 text; a byte that starts no valid character
/// counts as one.
int CountTextCharacters(std::string_view text);

/// Width of a label's background that grows with its text: `widthStart` + `widthPerUnit` × characters.
float AutoScaleWidth(float widthStart, float widthPerUnit, std::string_view text);

}  // namespace localization
