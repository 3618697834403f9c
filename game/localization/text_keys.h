// The text keys of the language tables, in the order of the language files.
//
// A text key holds one text per language. An item key holds, for each item (character, hoverboard,
// reward), one text per language; its second argument is the number of items.
#pragma once

#include <array>
#include <string_view>

// clang-format off
#define QUINDLE_TEXT_KEYS(X) \
  X(menuWaitMoment) \
  X(menuTapToPlay) \
  X(menuGetFree) \
  X(menuOn) \
  X(menuOff) \
  X(menuLow) \
  X(menuMedium) \
  X(menuHigh) \
  X(menuFriend) \
  X(menuCountry) \
  X(menuApply) \
  X(menuCancel) \
  X(menuUpVideo) \
  X(menuMissions) \
  X(menuChallenge) \
  X(menuTitleMissions) \
  X(menuTitleChallenge) \
  X(menuNoMissions) \
  X(menuNoChallenge) \
  X(menuNoteMissions) \
  X(menuNoteChallenge) \
  X(menuTopRun) \
  X(menuHero) \
  X(menuShop) \
  X(menuOnline) \
  X(menuPlay) \
  X(menuGetHoverboard) \
  X(menuGetKeys) \
  X(menuCoins) \
  X(menuShare) \
  X(menuButtonShare) \
  X(menuNoteShare) \
  X(menuInvite) \
  X(menuButtonInvite) \
  X(menuNoteInvite) \
  X(menuFindOpponents) \
  X(menuRate) \
  X(menuButtonRate) \
  X(menuNoteRate) \
  X(menuNoteHoverboard) \
  X(menuNoteKeys) \
  X(menuPleaseWait) \
  X(menuClickView) \
  X(menuSetting) \
  X(menuLanguage) \
  X(menuBGMusic) \
  X(menuActionSound) \
  X(menuLevelEffect) \
  X(menuSkyEffect) \
  X(menuSensitivity) \
  X(menuCompititor) \
  X(menuCurvedWorld) \
  X(menuColorBlind) \
  X(menuPrivacyPolicy) \
  X(menuQuitGame) \
  X(menuInforDetail) \
  X(menuInforStart) \
  X(menuInforEnd) \
  X(menuMessageInvite) \
  X(menuTitleInvite) \
  X(playBonus) \
  X(playRoad) \
  X(playYouWin) \
  X(playYouLose) \
  X(playCoins) \
  X(playWinXTimes) \
  X(playBonusTitle) \
  X(playBonusButton) \
  X(playBonusContent) \
  X(playHighScore) \
  X(playSwipeLeft) \
  X(playSwipeRight) \
  X(playSwipeUp) \
  X(playSwipeDown) \
  X(playUseHoverboard) \
  X(playUseHoverbike) \
  X(playBeginMove) \
  X(playSaveMe) \
  X(playSetting) \
  X(playGoHome) \
  X(playStartIn) \
  X(playKeyNeed) \
  X(heroCharacters) \
  X(heroHoverboard) \
  X(heroNotEnough) \
  X(heroSelected) \
  X(heroUnlocked) \
  X(topScore) \
  X(topNoName) \
  X(topDoubleCoin) \
  X(topLoading) \
  X(topTopFriend) \
  X(topTopCountry) \
  X(topTopWorld) \
  X(topTopMultiplayer) \
  X(topLoginFacebook) \
  X(topNoteGetStart) \
  X(topNoteGetEnd) \
  X(shopButtonBuy) \
  X(shopBuyItem) \
  X(shopUpgrades) \
  X(shopSingleUse) \
  X(shopTotal) \
  X(shopUseRight) \
  X(shopNotEnough) \
  X(shopMaxLevel) \
  X(shopMaxNumber) \
  X(shopHoverboard) \
  X(shopChestBox) \
  X(shopHeadStart) \
  X(shopScoreBooster) \
  X(shopJetpack) \
  X(shopSneaker) \
  X(shopCoinMagnet) \
  X(shop2xMultiplier) \
  X(shopHoverbike) \
  X(shopDetailUpgrades) \
  X(shopDetailHoverboard) \
  X(shopDetailChestbox) \
  X(shopDetailHeadstart) \
  X(shopDetailScoreBooster) \
  X(otherNewHighScore) \
  X(otherTapContinue) \
  X(otherTapOpen) \
  X(notifiTitle) \
  X(notifiContent) \
  X(otherCannotSave) \
  X(lobbyTitle) \
  X(lobbyRooms) \
  X(lobbyRanking) \
  X(lobbyYourName) \
  X(lobbyRoomName) \
  X(lobbyEnterName) \
  X(lobbyEnterRoom) \
  X(lobbyCreateRoom) \
  X(lobbyJoinRandom) \
  X(lobbyCompetitor) \
  X(lobbyYourCompetitor) \
  X(lobbyKick) \
  X(lobbyStart) \
  X(lobbyNameTaken) \
  X(lobbyNoRoom) \
  X(lobbyRaceStarted) \
  X(lobbyNotConnected)

#define QUINDLE_ITEM_TEXT_KEYS(X) \
  X(heroInfoHero, 7) \
  X(heroInfoHoverboard, 10) \
  X(otherNameItemBonus, 5) \
  X(otherInfoItemBonus, 5)
// clang-format on

namespace localization {

/// An item key and its number of items.
struct ItemTextKey {
    std::string_view name;
    int count = 0;
};

// Turns a key into one array element with its trailing comma: menuOn becomes
// std::string_view{"menuOn"}. The type is spelled out because std::array deduces its element type
// from the elements, and bare literals would give const char* instead.
#define QUINDLE_TEXT_KEY_NAME(key) std::string_view{#key},
/// Every text key.
inline constexpr std::array textKeys{QUINDLE_TEXT_KEYS(QUINDLE_TEXT_KEY_NAME)};
#undef QUINDLE_TEXT_KEY_NAME

// The entry heroInfoHero, 7 becomes ItemTextKey{"heroInfoHero", 7}, so the count comes straight
// from the list above. Naming the type lets std::array deduce element type and length; a bare
// braced pair has no type to deduce from.
#define QUINDLE_ITEM_TEXT_KEY_NAME(key, count) ItemTextKey{#key, count},
/// Every item key.
inline constexpr std::array itemTextKeys{QUINDLE_ITEM_TEXT_KEYS(QUINDLE_ITEM_TEXT_KEY_NAME)};
#undef QUINDLE_ITEM_TEXT_KEY_NAME

}  // namespace localization
