// The table of saved values: one row per value the game keeps in the device's store, with its key, the
// game-state field, the form it is stored in, its default and whether it is stored as a checked pair
// (SaveLoadData). The table drives loading at start-up (Modules::LoadDataSave), every store operation
// (Modules::SaveCoin …) and so the first-start defaults. Adding a saved value is one row and its field.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace saved_values {

/// How a field is written as text.
enum class Form {
    wholeNumber,   ///< an int in decimal digits
    rounded,       ///< a float rounded to the nearest whole number (halves to even)
    thousandths,   ///< a float in whole thousandths, rounded, "-" first when negative
    text,          ///< a string as it is
    list,          ///< strings joined by ";"
    numbers,       ///< three ints joined by ";"
    languageCode,  ///< a language index as that language's short code ("EN")
};

/// Who reads a row at start-up.
enum class ReadBy {
    table,    ///< the table's pass of LoadDataSave
    ownStep,  ///< a step of its own (the language choice, the race names, the start counter)
    never,    ///< stored, never read
};

using Field = std::variant<int*, float*, std::string*, std::vector<std::string>*, std::array<int*, 3>>;

struct SavedValue {
    std::string_view key;
    Field field;
    Form form;
    /// The stored text that applies when the value is missing or rejected; null: the field keeps the value
    /// it has (its initial value at start-up).
    const char* fallback;
    /// Stored with its scrambled copy (SaveLoadData); otherwise a plain integer of the store.
    bool paired = true;
    ReadBy readBy = ReadBy::table;
};

/// Every saved value, in the order in which LoadDataSave reads them.
std::span<const SavedValue> Table();
/// The row of `key`; null when there is none.
const SavedValue* Find(std::string_view key);

/// Writes the field of `key`'s row to the store (a missing row is logged as an error).
void Store(std::string_view key);
/// The row's stored text as the store holds it, or the row's default when missing or rejected.
std::string LoadText(const SavedValue& row);
/// Reads the row's field from the store.
void Load(const SavedValue& row);
/// Reads every row that the table's pass reads, in table order.
void LoadTable();

/// `text` cut at every `separator` (an empty text gives one empty part).
std::vector<std::string> Split(const std::string& text, char separator);

}  // namespace saved_values
