#include "game/core/scene_links.h"

#include <set>
#include <string>
#include <utility>

#include "platform/log/log.h"

namespace {

using M = Modules;
constexpr LinkSetBy kStart = LinkSetBy::StartScene, kMain = LinkSetBy::MainScene,
                    kReset = LinkSetBy::FirstReset, kLater = LinkSetBy::Later,
                    kOptional = LinkSetBy::Optional;

const SceneLinkInfo kLinks[] = {
    {"facebookController", &M::facebookController, kStart},  // the social network
    {"networkManager", &M::networkManager, kMain},           // the live races' room manager
    {"listResources", &M::listResources, kStart},
    {"poolTerrains", &M::poolTerrains, kStart},
    {"poolOthers", &M::poolOthers, kMain},
    {"containMainGame", &M::containMainGame, kMain},
    {"containHeroConstruct", &M::containHeroConstruct, kMain},
    {"containAchievement", &M::containAchievement, kMain},
    {"containShopItem", &M::containShopItem, kMain},
    {"containHighScore", &M::containHighScore, kMain},
    {"containOpenBox", &M::containOpenBox, kMain},
    {"textCoinPlay", &M::textCoinPlay, kMain},
    {"textScorePlay", &M::textScorePlay, kMain},
    {"textXPointPlay", &M::textXPointPlay, kMain},
    {"textHighScore", &M::textHighScore, kMain},
    {"containMesItems", &M::containMesItems, kMain},
    {"containButtonBuy", &M::containButtonBuy, kMain},
    {"panelShowEatItemsLeft", &M::panelShowEatItemsLeft, kMain},
    {"panelShowEatItemsRight", &M::panelShowEatItemsRight, kMain},
    {"panelEffectAddPoint", &M::panelEffectAddPoint, kMain},
    {"panelHighScoreNow", &M::panelHighScoreNow, kMain},
    {"panelViewEnemy", &M::panelViewEnemy, kMain},  // the live race's view of the opponent
    {"panelGameGuide", &M::panelGameGuide, kMain},
    {"panelMissions", &M::panelMissions, kMain},
    {"panelChallenge", &M::panelChallenge, kMain},
    {"panelBonus", &M::panelBonus, kMain},
    {"panelCrackGlass", &M::panelCrackGlass, kMain},
    {"panelBGEffectBonus", &M::panelBGEffectBonus, kMain},
    {"panelTextEffectBonus", &M::panelTextEffectBonus, kMain},
    {"panelTextEffectWinLose", &M::panelTextEffectWinLose, kMain},
    {"parentResultOnline", &M::parentResultOnline, kMain},  // the live race's results
    {"panelFakeCity", &M::panelFakeCity, kLater},           // the distant city behind the track
    {"parSpeedFly", &M::parSpeedFly, kMain},
    {"parReborn", &M::parReborn, kMain},
    {"parSkisCollider", &M::parSkisCollider, kMain},
    {"mesSaveMeBox", &M::mesSaveMeBox, kMain},
    {"mesNotEnoughKey", &M::mesNotEnoughKey, kMain},
    {"bonusFirstBox", &M::bonusFirstBox, kMain},
    {"resultOnlineBox", &M::resultOnlineBox, kMain},  // the live race's result dialog
    {"itemShoeLeft", &M::itemShoeLeft, kMain},
    {"itemShoeRight", &M::itemShoeRight, kMain},
    {"itemMagnet", &M::itemMagnet, kMain},
    {"itemRocket", &M::itemRocket, kMain},
    {"itemCable", &M::itemCable, kMain},
    {"mainCharacter", &M::mainCharacter, kReset},
    {"textDebug", &M::textDebug, kOptional},
    {"mainPage", &M::mainPage, kMain},
    {"createEnemyLeft", &M::createEnemyLeft, kReset},
};

const SceneLinkInfo* Find(const Ref<GameObject>& link) {
    for (const SceneLinkInfo& info : kLinks)
        if (info.link == &link) return &info;
    return nullptr;
}

}  // namespace

std::span<const SceneLinkInfo> SceneLinks() {
    return kLinks;
}

std::string_view SceneLinkName(const Ref<GameObject>& link) {
    const SceneLinkInfo* info = Find(link);
    return info ? info->name : std::string_view("?");
}

GameObject* Linked(const Ref<GameObject>& link, const engine::Component* reader) {
    if (GameObject* o = link.get()) return o;
    const SceneLinkInfo* info = Find(link);
    if (info && (info->setBy == LinkSetBy::Later || info->setBy == LinkSetBy::Optional)) return nullptr;
    const std::string_view name = info ? info->name : std::string_view("?");
    std::string path = reader && reader->gameObject() ? reader->gameObject()->Path() : std::string("-");
    static std::set<std::pair<std::string, std::string>, std::less<>> warned;  // the game thread only
    if (warned.emplace(std::string(name), path).second)
        engine::LogWarning("game: the scene link '", name, "' is empty where '", path, "' reads it");
    return nullptr;
}
