// Saved values stored twice: as written and scrambled with a per-device key. A value reads back only when
// both copies agree, so a value edited by hand reads as missing.
#pragma once

#include <string>
#include <string_view>

namespace engine {
class KeyValueStore;
class World;
}  // namespace engine

/// Settings of the scrambled store. The table order and the placeholder key must stay the same for as long
/// as saved data should stay readable.
struct SaveLoadDataSettings {
    /// The 67 one-character entries of the scrambling table, in table order.
    std::string table = "gF,-Ow5UzNbdMyPQk3/9;TcqiSa0EKhl6utpRGBmsIenYoXV4rvJx2Lj1WHfZA7CD8.";
    /// Key used before the device key is known (six characters of the table).
    std::string placeholderKey = "Qx7;2M";
};

class SaveLoadData {
public:
    /// The store every call below uses; calls are no-ops (reads give "") while it is null.
    static engine::KeyValueStore* store;
    /// Called after a write that the store could not keep (the start-up sets it to the on-screen notice).
    static void (*onCannotSave)(engine::World&);
    static SaveLoadDataSettings settings;
    /// The scrambling key; the placeholder until Modules.LoadDataSave sets the device's.
    static std::string khoaBiMat;

    /// Stores `data` under `varName` and, when `MaHoa`, its scrambled copy under `varName` + "mh"; flushes.
    static void SaveData(std::string_view varName, const std::string& data, bool MaHoa);
    /// The value under `varName` ("" when missing); with `MaHoa` only when the scrambled copy agrees.
    static std::string LoadData(const std::string& varName, bool MaHoa);
    /// Deletes both copies and flushes.
    static void DeleteVar(const std::string& varName);

    /// Scrambles: each character of the table moves on in the table by the index of the key character at
    /// its place (see KeyIndexAt); characters outside the table give nothing.
    static std::string MaHoaVigenere(const std::string& banro, const std::string& khoa);
    static std::string GiaiMaVigenere(const std::string& banma, const std::string& khoa);

private:
    static int IndexInTable(char c);
    /// The table index of the key character that goes with place `p` of a text (0: no key, or outside the
    /// table): the key cut to the text's length, or repeated whole and then its first (n mod length).
    static int KeyIndexAt(const std::string& khoa, size_t p);
};
