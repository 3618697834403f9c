// The rules of the economy: upgrade prices and levels, buying stocked goods, the mystery box's prizes, the
// free rewards of the videos and the clock check of their waits. The pages call these; every change of a
// stock, a level or the coins is stored at once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/math/math.h"

namespace economy {

constexpr int maxCost = 256000;  ///< the dearest upgrade

/// Why a purchase was refused (none: it was made).
enum class Refusal { none, notEnough, maxLevel, maxNumber };

/// The price of the upgrade from `level` to the next: min(250 x 2^(level+1), maxCost).
int UpgradePrice(int level);
/// The level field of an upgrade by its code (0 jetpack, 1 sneakers, 2 magnet, 3 multiplier, 4 hoverbike,
/// 5 hoverboard); null for any other code.
int* UpgradeLevel(int codeItem);
/// Raises the upgrade one level for its price: refused without the coins (first) or at the top level.
Refusal Upgrade(int codeItem);

/// The stock and its cap of a stocked good (2 hoverboards, 4 head starts, 5 score boosters); null for any
/// other code.
int* GoodStock(int codeItem);
int GoodCap(int codeItem);
/// Buys one of a stocked good for `price`: refused without the coins (first) or at the cap.
Refusal BuyGood(int codeItem, int price);
/// Pays for a mystery box; refused without the coins.
Refusal BuyBox(int price);

/// The prize kind of a draw r from 0 to 99: 0 coins (0-39), 1 keys (40-59), 2 hoverboards (60-74),
/// 3 head starts (75-89), 4 score boosters (90-99).
int PrizeKind(int r);
/// A coin prize: at least 100, rounded to the nearest hundred (halves to the even hundred).
int RoundCoinPrize(int n);
/// The amount of a prize whose range is `range`: a real draw between its ends, rounded.
int PrizeAmount(engine::Vector2 range, float draw01);
/// Adds a prize to its stock (capped where the stock has a cap) and stores it; returns what was granted
/// (coins after rounding).
int GrantPrize(int kind, int n);

/// Seconds since the stored video request of `prefix` ("GetKey", "GetSkis"), and whether the clock went
/// back behind it. The instant in UTC is stored beside the six local fields; with it, only UTC going back
/// counts (a time-zone change or the end of summer time moves the local fields alone). Stores written
/// before the UTC instant existed never count as going back.
struct RequestAge {
    std::int64_t seconds = 0;
    bool clockWentBack = false;
};
RequestAge AgeOfRequest(const std::string& prefix);
/// Stores now as the request time of `prefix`: the six local fields and the UTC instant.
void StoreRequestNow(const std::string& prefix);
/// The UTC instant of the device clock, in seconds since 1970.
std::int64_t UtcNow();

}  // namespace economy
