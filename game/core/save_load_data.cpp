#include "game/core/save_load_data.h"

#include "platform/scene/scene.h"
#include "platform/storage/storage.h"

engine::KeyValueStore* SaveLoadData::store = nullptr;
void (*SaveLoadData::onCannotSave)(engine::World&) = nullptr;
SaveLoadDataSettings SaveLoadData::settings;
std::string SaveLoadData::khoaBiMat = SaveLoadDataSettings{}.placeholderKey;

int SaveLoadData::IndexInTable(char c) {
    auto pos = settings.table.find(c);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int SaveLoadData::KeyIndexAt(const std::string& khoa, size_t p) {
    // No key means a shift of 0, and the modulo below needs a length above 0. With six key
    // characters, place 7 takes character 1.
    if (khoa.empty()) return 0;
    const int index = IndexInTable(khoa[p % khoa.size()]);
    return index < 0 ? 0 : index;
}

// The two below take the key's indices place by place, with no list of them: a saved value written during
// play then allocates nothing for short texts.
std::string SaveLoadData::MaHoaVigenere(const std::string& banro, const std::string& khoa) {
    const int n = static_cast<int>(settings.table.size());
    std::string out;
    out.reserve(banro.size());
    for (size_t p = 0; p < banro.size(); ++p) {
        int i = IndexInTable(banro[p]);
        // The result is then shorter than the input and LoadData's comparison fails, so values
        // saved with MaHoa need to consist of table characters.
        if (i < 0) continue;  // characters outside the table give nothing
        // Wraps round the table's end: with 67 entries, index 65 and key index 5 give 70 % 67 = 3.
        out.push_back(settings.table[static_cast<size_t>((i + KeyIndexAt(khoa, p)) % n)]);
    }
    return out;
}

std::string SaveLoadData::GiaiMaVigenere(const std::string& banma, const std::string& khoa) {
    const int n = static_cast<int>(settings.table.size());
    std::string out;
    out.reserve(banma.size());
    for (size_t p = 0; p < banma.size(); ++p) {
        int i = IndexInTable(banma[p]);
        if (i < 0) continue;
        // In C++ a negative left side gives a negative remainder, hence the added n: 3 - 5 = -2
        // becomes 65 again.
        out.push_back(settings.table[static_cast<size_t>(((i - KeyIndexAt(khoa, p)) % n + n) % n)]);
    }
    return out;
}

void SaveLoadData::SaveData(std::string_view varName, const std::string& data, bool MaHoa) {
    if (!store) return;
    store->SetString(varName, data);
    if (MaHoa) {
        static std::string
            scrambledName;  // the name of the scrambled copy, its room kept from write to write
        scrambledName.assign(varName);
        scrambledName += "mh";
        store->SetString(scrambledName, MaHoaVigenere(data, khoaBiMat));
    }
    store->Flush();
    // A write that failed during play is told the player as a store that failed at start-up.
    if (!store->CanSave())
        if (engine::World* world = engine::World::Current(); world && onCannotSave) onCannotSave(*world);
}

std::string SaveLoadData::LoadData(const std::string& varName, bool MaHoa) {
    if (!store) return "";
    std::string value = store->GetString(varName, "");
    if (!MaHoa) return value;
    std::string scrambled = store->GetString(varName + "mh", "");
    if (value.empty() || scrambled.empty()) return "";
    return GiaiMaVigenere(scrambled, khoaBiMat) == value ? value : "";
}

void SaveLoadData::DeleteVar(const std::string& varName) {
    if (!store) return;
    store->DeleteKey(varName);
    // Removed whether or not the value was saved with MaHoa, as the call is not told.
    store->DeleteKey(varName + "mh");
    store->Flush();
}
