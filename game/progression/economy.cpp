#include "game/progression/economy.h"

#include <algorithm>
#include <cmath>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "platform/device/device.h"
#include "platform/storage/storage.h"

namespace economy {

int UpgradePrice(int level) {
    if (level < 0) level = 0;
    if (level >= 10) return maxCost;
    return std::min(250 << (level + 1), maxCost);
}

int* UpgradeLevel(int codeItem) {
    switch (codeItem) {
        case 0:
            return &Modules::levelUpgradeRocket;
        case 1:
            return &Modules::levelUpgradePower;
        case 2:
            return &Modules::levelUpgradeMagnet;
        case 3:
            return &Modules::levelUpgradeXPoint;
        case 4:
            return &Modules::levelUpgradeCable;
        case 5:
            return &Modules::levelUpgradeSkis;
        default:
            return nullptr;
    }
}

namespace {
void SaveLevel(int codeItem) {
    switch (codeItem) {
        case 0:
            Modules::SaveLevelRocket();
            break;
        case 1:
            Modules::SaveLevelPower();
            break;
        case 2:
            Modules::SaveLevelMagnet();
            break;
        case 3:
            Modules::SaveLevelXPoint();
            break;
        case 4:
            Modules::SaveLevelCable();
            break;
        case 5:
            Modules::SaveLevelSkis();
            break;
        default:
            break;
    }
}

void SaveStock(int codeItem) {
    if (codeItem == 2) Modules::SaveSkis();
    if (codeItem == 4) Modules::SaveHeadStart();
    if (codeItem == 5) Modules::SaveScoreBooster();
}

void Pay(int price) {
    Modules::totalCoin -= price;
    Modules::SaveCoin();
}
}  // namespace

Refusal Upgrade(int codeItem) {
    int* level = UpgradeLevel(codeItem);
    if (!level) return Refusal::maxLevel;
    const int price = UpgradePrice(*level);
    if (Modules::totalCoin < price) return Refusal::notEnough;
    if (*level >= Modules::maxLevelItem) return Refusal::maxLevel;
    *level += 1;
    Pay(price);
    SaveLevel(codeItem);
    return Refusal::none;
}

int* GoodStock(int codeItem) {
    switch (codeItem) {
        case 2:
            return &Modules::totalSkis;
        case 4:
            return &Modules::totalHeadStart;
        case 5:
            return &Modules::totalScoreBooster;
        default:
            return nullptr;
    }
}

int GoodCap(int codeItem) {
    switch (codeItem) {
        case 2:
            return Modules::maxHoverboard;
        case 4:
            return Modules::maxHeadstart;
        case 5:
            return Modules::maxScorebooster;
        default:
            return 0;
    }
}

Refusal BuyGood(int codeItem, int price) {
    int* stock = GoodStock(codeItem);
    if (!stock) return Refusal::maxNumber;
    if (Modules::totalCoin < price) return Refusal::notEnough;
    if (*stock >= GoodCap(codeItem)) return Refusal::maxNumber;
    *stock += 1;
    Pay(price);
    SaveStock(codeItem);
    return Refusal::none;
}

Refusal BuyBox(int price) {
    if (Modules::totalCoin < price) return Refusal::notEnough;
    Pay(price);
    return Refusal::none;
}

int PrizeKind(int r) {
    if (r < 40) return 0;
    if (r < 60) return 1;
    if (r < 75) return 2;
    if (r < 90) return 3;
    return 4;
}

int RoundCoinPrize(int n) {
    if (n < 100) n = 100;
    return static_cast<int>(std::nearbyint(static_cast<double>(n) / 100.0)) * 100;
}

int PrizeAmount(engine::Vector2 range, float draw01) {
    const float lo = std::min(range.x, range.y), hi = std::max(range.x, range.y);
    return engine::Mathf::RoundToInt(lo + (hi - lo) * std::clamp(draw01, 0.0f, 1.0f));
}

int GrantPrize(int kind, int n) {
    n = std::max(0, n);
    switch (kind) {
        case 0:
            n = RoundCoinPrize(n);
            Modules::totalCoin += n;
            Modules::SaveCoin();
            break;
        case 1:
            Modules::totalKey += n;
            Modules::SaveKey();
            break;
        default: {
            const int code = kind == 2 ? 2 : kind == 3 ? 4 : 5;
            int* stock = GoodStock(code);
            *stock = std::min(*stock + n, GoodCap(code));
            SaveStock(code);
            break;
        }
    }
    return n;
}

std::int64_t UtcNow() {
    return Modules::device ? Modules::device->GetClock().NowUtcSeconds() : 0;
}

RequestAge AgeOfRequest(const std::string& prefix) {
    RequestAge age;
    const LocalDateTime stored = Modules::LoadOldDateTime(prefix);
    const engine::DateTime then{stored.year, stored.month,  stored.day,
                                stored.hour, stored.minute, stored.second};
    const engine::DateTime now = Modules::device ? Modules::device->Now() : then;
    age.seconds = engine::ToCalendarSeconds(now) - engine::ToCalendarSeconds(then);
    engine::KeyValueStore* store = SaveLoadData::store;
    const std::string utc = store ? store->GetString(prefix + "Utc") : std::string();
    if (!utc.empty()) {
        char* end = nullptr;
        const long long at = std::strtoll(utc.c_str(), &end, 10);
        if (end && *end == '\0') {
            age.seconds = UtcNow() - at;
            age.clockWentBack = age.seconds < 0;
            return age;
        }
    }
    // Without the instant a local reading behind the stored one may be a time-zone change: the wait
    // starts again, nothing is wiped.
    if (age.seconds < 0) age.seconds = 0;
    return age;
}

void StoreRequestNow(const std::string& prefix) {
    if (engine::KeyValueStore* store = SaveLoadData::store)
        store->SetString(prefix + "Utc", std::to_string(UtcNow()));
    Modules::SaveNewDateTime(prefix);  // flushes
}

}  // namespace economy
