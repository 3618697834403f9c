#include "game/track/terrain_controller.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/track/barrier_information.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_information.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

using engine::Ref;
using engine::Vector3;

namespace {

TerrainInformation* InfoOf(GameObject* piece) {
    return piece ? piece->GetComponent<TerrainInformation>() : nullptr;
}

float ZOf(GameObject* piece) {
    return piece->transform().LocalPosition().z;
}

void SetZ(GameObject* piece, float z) {
    piece->transform().SetLocalPosition({0, 0, z});
}

void SetActiveIf(const Ref<GameObject>& link, bool active) {
    if (GameObject* o = link.get()) o->SetActive(active);
}

}  // namespace

void TerrainController::Awake() {
    if (GameObject* pool = Modules::poolTerrains.get())
        poolTerrains = pool->GetComponent<CreatePoolTerrains>();
    // Room for every laid piece, so laying and recycling never grow the list while running.
    listShowTerrain.reserve(16);
    listCodeTerrain.reserve(256);
}

CreatePoolTerrains* TerrainController::Pool() {
    if (!poolTerrains)
        if (GameObject* pool = Modules::poolTerrains.get())
            poolTerrains = pool->GetComponent<CreatePoolTerrains>();
    return poolTerrains.get();
}

bool TerrainController::SceneValid(int index) const {
    const CreatePoolTerrains* pool = poolTerrains.get();
    return pool && index >= 0 && index < static_cast<int>(pool->listSceneTerrain.size()) &&
           index < static_cast<int>(pool->listUseTerrain.size());
}

// Pieces belong to the pool, so they are switched off, not destroyed. Being inactive also marks a
// piece as free for AddNewTerrain, and the empty list makes PlaceAt start from pointCodeTerrain.
void TerrainController::ClearTrack() {
    for (const auto& piece : listShowTerrain)
        if (GameObject* p = piece.get()) p->SetActive(false);
    listShowTerrain.clear();
}

// ------------------------------------------------------------------------------------------- laying

void TerrainController::AddNewTerrain(bool handleSafe) {
    CreatePoolTerrains* pool = Pool();
    if (!pool || !SceneValid(indexScenesNow)) return;
    const auto& poolList = pool->listUseTerrain[static_cast<size_t>(indexScenesNow)].listTerrain;
    const auto& codeList = pool->listSceneTerrain[static_cast<size_t>(indexScenesNow)].listTerrain;
    const int count = static_cast<int>(std::min(poolList.size(), codeList.size()));
    if (count == 0) return;

    if (runCodeTerrain >= count) {
        if (Modules::useBonus) return;
        runCodeTerrain = 0;
    } else if (runCodeTerrain < 0) {
        // A backward bonus track scene has been laid to its start: turn and run forward.
        runCodeTerrain = static_cast<int>(listShowTerrain.size());
        std::reverse(listShowTerrain.begin(), listShowTerrain.end());
        CancelInvoke("UpdateSpeedBack");
        Modules::speedGame = oldSpeedGame;
        Modules::startBonusRoad = true;
        runFront = 1;
        AddNewTerrain(handleSafe);
        Modules::ShowMessageBonusRoad(2);
        return;
    }
    if (Modules::gameGuide == "YES" && runCodeTerrain >= maxShowTerrainFront) runCodeTerrain = 0;
    if (runCodeTerrain >= count) runCodeTerrain = 0;

    const int t = runCodeTerrain;
    int p = t;
    if (runFront >= 1) {
        TerrainInformation* own = InfoOf(poolList[static_cast<size_t>(t)].get());
        const std::vector<std::string>* alts = own ? &own->listTerrainRan : nullptr;
        int wanted = -1;
        if (!listCodeTerrain.empty()) {
            size_t cut = listCodeTerrain.find(';');
            std::string_view first(listCodeTerrain.data(),
                                   cut == std::string::npos ? listCodeTerrain.size() : cut);
            if (alts)
                for (size_t i = 0; i < alts->size(); ++i)
                    if ((*alts)[i] == first) {
                        wanted = static_cast<int>(i);
                        break;
                    }
            if (cut == std::string::npos)
                listCodeTerrain.clear();
            else
                listCodeTerrain.erase(0, cut + 1);
        } else {
            int r = world().random().Range(0, 100);
            if (alts && own && r < own->percentRan && !alts->empty())
                wanted = world().random().Range(0, static_cast<int>(alts->size()));
        }
        if (wanted >= 0) {
            const std::string& code = (*alts)[static_cast<size_t>(wanted)];
            auto free = [&](int i) {
                GameObject* o = poolList[static_cast<size_t>(i)].get();
                TerrainInformation* info = InfoOf(o);
                return info && !o->activeSelf() && info->codeTerrain == code;
            };
            int found = -1;
            for (int i = 0; i < t && found < 0; ++i)
                if (free(i)) found = i;
            for (int i = t + maxShowTerrainFront; i < count && found < 0; ++i)
                if (free(i)) found = i;
            if (found >= 0) p = found;
        }
    }

    GameObject* piece = poolList[static_cast<size_t>(p)].get();
    if (piece)
        PlaceAt(piece, handleSafe);
    else
        engine::LogWarning("track scene ", indexScenesNow, ": no piece for code position ", p);
    if (runFront > 0)
        ++runCodeTerrain;
    else
        --runCodeTerrain;
}

// Pieces are centred on their position, so neighbours lie half of each length apart. After a piece
// of length 10 at z 20, one of length 30 goes to 20 + 5 + 15 = 40 forward, or to 0 backward.
void TerrainController::PlaceAt(GameObject* piece, bool handleSafe) {
    TerrainInformation* info = InfoOf(piece);
    float length = info ? info->lengthTerrain : 0;
    float z = pointCodeTerrain;
    if (!listShowTerrain.empty()) {
        GameObject* last = listShowTerrain.back().get();
        TerrainInformation* lastInfo = InfoOf(last);
        float lastLength = lastInfo ? lastInfo->lengthTerrain : 0;
        z = (last ? ZOf(last) : 0) + static_cast<float>(runFront) * (lastLength / 2 + length / 2);
    }
    SetZ(piece, z);
    piece->SetActive(true);
    if (info) info->Restart(handleSafe);
    listShowTerrain.emplace_back(piece);
}

// ------------------------------------------------------------------------------------------- resets

void TerrainController::ResetTerrain() {
    // Drops calls still waiting from the run before, or each reset would start a second speed
    // chain beside the old one.
    CancelInvoke("UpdateSpeedBack");
    CancelInvoke("UpdateSpeedMap");
    oldIndexScenesNow = -1;
    SetActiveIf(Modules::panelFakeCity, true);
    maxShowTerrainFront = originMaxShowFront;
    maxShowTerrainBack = originMaxShowBack;

    // Called for its side effect: while poolTerrains is unset, SceneValid fails and the saved
    // resume point would be discarded.
    Pool();
    indexScenesNow = Modules::indexTypeTerrain;
    runCodeTerrain = Modules::indexRunTerrain;
    pointCodeTerrain = Modules::pointRunTerrain;
    listCodeTerrain = Modules::listCodeTerrain;
    // A position past the end is left to AddNewTerrain. A negative one must be caught here,
    // because AddNewTerrain would take it for the end of a backward scene.
    if (!SceneValid(indexScenesNow) || runCodeTerrain < 0) {
        // A resume point that does not fit the content starts the world afresh.
        indexScenesNow = 0;
        runCodeTerrain = 0;
        pointCodeTerrain = 0;
        listCodeTerrain.clear();
    }
    runFront = 1;

    ClearTrack();
    for (int i = 0; i < maxShowTerrainFront; ++i) AddNewTerrain(i != 0);
    Invoke("UpdateSpeedMap", timeChangeSpeed);
}

void TerrainController::SetNewScene(int indexScene) {
    SetActiveIf(Modules::panelFakeCity, true);
    runFront = 1;
    maxShowTerrainFront = originMaxShowFront;
    maxShowTerrainBack = originMaxShowBack;
    ClearTrack();

    // A remembered scene means the track is coming back from a bonus scene; it wins over the
    // argument and is used once.
    if (oldIndexScenesNow != -1) {
        indexScenesNow = oldIndexScenesNow;
        oldIndexScenesNow = -1;
    } else if (indexScene >= 0) {
        indexScenesNow = indexScene;
    } else {
        // Another normal track scene than the current one; with none other the current one stays.
        bool other = false;
        // The draw below repeats until it differs from the current scene, so it would never end if
        // no entry differed.
        for (int s : listIndexScenesNormal) other |= s != indexScenesNow;
        if (other) {
            int drawn = indexScenesNow;
            while (drawn == indexScenesNow)
                drawn = listIndexScenesNormal[static_cast<size_t>(
                    world().random().Range(0, static_cast<int>(listIndexScenesNormal.size())))];
            indexScenesNow = drawn;
        }
    }
    pointCodeTerrain = 0;
    listCodeTerrain.clear();
    // The position carries over, so the new scene may begin in its middle. A backward run can
    // leave it at -1, which AddNewTerrain would take as the signal to turn round.
    if (runCodeTerrain < 0) runCodeTerrain = 0;
    for (int i = 0; i < maxShowTerrainFront; ++i) AddNewTerrain(true);
}

void TerrainController::SetBonusScene() {
    CreatePoolTerrains* pool = Pool();
    if (!pool || listIndexScenesBonus.empty()) {
        engine::LogWarning("track: no bonus track scene");
        return;
    }
    SetActiveIf(Modules::panelFakeCity, false);
    maxShowTerrainFront = originMaxShowFront + 1;
    maxShowTerrainBack = originMaxShowBack + 1;
    oldSpeedGame = Modules::speedGame;
    Modules::speedGame = 0;
    runFront = -1;
    ClearTrack();
    oldIndexScenesNow = indexScenesNow;
    indexScenesNow = listIndexScenesBonus[static_cast<size_t>(
        world().random().Range(0, static_cast<int>(listIndexScenesBonus.size())))];
    runCodeTerrain =
        SceneValid(indexScenesNow)
            ? static_cast<int>(
                  pool->listSceneTerrain[static_cast<size_t>(indexScenesNow)].listTerrain.size()) -
                  1
            : 0;
    pointCodeTerrain = 0;
    listCodeTerrain.clear();
    for (int i = 0; i < maxShowTerrainBack; ++i) AddNewTerrain(true);
    Invoke("UpdateSpeedBack", Modules::timeShowChest);
}

// ------------------------------------------------------------------------------------------- speed

void TerrainController::UpdateSpeedMap() {
    // Outside play the speed does not rise, but the call keeps rescheduling itself so the rise
    // goes on afterwards. Once the speed has passed the maximum it is clamped and the chain ends
    // until ResetTerrain starts it again.
    if (Modules::statusGame == StatusGame::play) {
        if (Modules::speedGame > Modules::maxSpeedGame) {
            Modules::speedGame = Modules::maxSpeedGame;
            return;
        }
        Modules::speedGame += stepSpeedMove;
    }
    Invoke("UpdateSpeedMap", timeChangeSpeed);
}

// Counting these steps alone from 0, the speed is 9.75 after 13 calls and 10.5 after 14, where the
// chain ends, 3.25 s after the first call.
void TerrainController::UpdateSpeedBack() {
    Modules::speedGame += 0.75f;
    if (Modules::speedGame < 10) Invoke("UpdateSpeedBack", 0.25f);
}

// ------------------------------------------------------------------------------------------- moving

void TerrainController::LateUpdate() {
    if (listShowTerrain.empty()) return;
    if (Modules::statusGame == StatusGame::over && !Modules::runGameOverEffect) {
        GameObject* oldest = listShowTerrain.front().get();
        if (!oldest) return;
        if (!Modules::getPointFirst) {
            Modules::getPointFirst = true;
            pointFirst = ZOf(oldest);
        }
        for (const auto& piece : listShowTerrain)
            if (GameObject* p = piece.get()) SetZ(p, ZOf(p) + speedEffect);
        if (ZOf(oldest) > pointFirst + distanEffect) Modules::runGameOverEffect = true;
        return;
    }
    if (Modules::statusGame != StatusGame::play && Modules::statusGame != StatusGame::bonusEffect) return;
    if (GameObject* backdrop = Modules::panelBGEffectBonus.get();
        backdrop && backdrop->activeSelf() && !Modules::runAffterDownBonus)
        return;

    const float step = numEditSpeed * Modules::speedGame * Modules::speedAddMoreUse * time().deltaTime;
    const float move = -step * static_cast<float>(runFront);
    for (const auto& piece : listShowTerrain)
        if (GameObject* p = piece.get()) SetZ(p, ZOf(p) + move);

    if (!listShowTerrain.empty()) {
        bool recycle = false;
        if (runFront >= 1) {
            GameObject* oldest = listShowTerrain.front().get();
            TerrainInformation* info = InfoOf(oldest);
            recycle = oldest && ZOf(oldest) <= -((info ? info->lengthTerrain : 0) / 2) - destanShowMore;
        } else {
            GameObject* newest = listShowTerrain.back().get();
            recycle = newest && ZOf(newest) >= -destanShowMore;
        }
        if (recycle) {
            if (GameObject* oldest = listShowTerrain.front().get()) oldest->SetActive(false);
            listShowTerrain.erase(listShowTerrain.begin());
            AddNewTerrain(true);
        }
    }

    if (Modules::gameGuide != "YES" && runFront >= 0) {
        Modules::scorePlayer += step * pointBySpeed * static_cast<float>(Modules::xPointPlayer);
        int shown = engine::Mathf::RoundToInt(Modules::scorePlayer);
        if (shown != shownScore_ || Modules::textScorePlay.get() == nullptr) {
            shownScore_ = shown;
            if (GameObject* text = Modules::textScorePlay.get())
                ui_access::SetText(text, ScoreText(Modules::scorePlayer));
        }
        UpdateHighScorePanel();
    }
}

std::string TerrainController::ScoreText(float score) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%07d", engine::Mathf::RoundToInt(score));
    return buffer;
}

// ------------------------------------------------------------------------------------------- resume point

void TerrainController::GetListCodeTerrainNow() {
    // A piece without information still gets its separator, so entry i keeps describing piece i.
    // The result replaces the codes waiting for AddNewTerrain, which reads the same string.
    listCodeTerrain.clear();
    for (size_t i = 0; i < listShowTerrain.size(); ++i) {
        TerrainInformation* info = InfoOf(listShowTerrain[i].get());
        if (i > 0) listCodeTerrain.push_back(';');
        if (info) listCodeTerrain += info->codeTerrain;
    }
}

float TerrainController::GroundNear() {
    // The hero's ground test: straight down from its ray point, through barriers that are not ground.
    float startY = 10;
    if (GameObject* hero = Modules::mainCharacter.get()) {
        engine::Transform* point = hero->transform().FindDeep("pointCheckRay");
        startY = point ? point->Position().y : hero->transform().Position().y + 2;
    }
    engine::World& w = world();
    int terrainLayer = w.FindLayer("MCG-Terrain");
    Vector3 origin{0, startY, 0};
    for (int cast = 0; cast < 6; ++cast) {
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast(w, origin, {0, -1, 0}, hit)) return 0;
        BarrierInformation* info =
            hit.gameObject ? hit.gameObject->GetComponent<BarrierInformation>() : nullptr;
        if ((hit.layer == terrainLayer && !info) || (info && info->neverDestroy)) return hit.point.y;
        origin = {0, hit.point.y - 0.1f, 0};
    }
    return 0;
}

PointRunTerrain TerrainController::GetPointRunTerrain() {
    CreatePoolTerrains* pool = Pool();
    if (std::find(listIndexScenesNormal.begin(), listIndexScenesNormal.end(), indexScenesNow) ==
            listIndexScenesNormal.end() ||
        !pool || !SceneValid(indexScenesNow))
        return {};
    const float scene = static_cast<float>(indexScenesNow);
    const float ground = GroundNear();
    listCodeTerrain.clear();
    int b = runCodeTerrain - maxShowTerrainFront;
    if (b < 0) {
        if (Modules::gameGuide == "YES")
            b += maxShowTerrainFront;
        else
            b += static_cast<int>(
                pool->listSceneTerrain[static_cast<size_t>(indexScenesNow)].listTerrain.size());
    }
    if (listShowTerrain.size() >= 2) {
        TerrainInformation* first = InfoOf(listShowTerrain[0].get());
        TerrainInformation* second = InfoOf(listShowTerrain[1].get());
        bool firstMenu = first && first->supportMenu;
        bool secondMenu = second && second->supportMenu;
        if (!firstMenu || (!secondMenu && ZOf(listShowTerrain[1].get()) <
                                              (second ? second->lengthTerrain : 0) / 2 + destanShowMore)) {
            if (firstMenu) {
                GetListCodeTerrainNow();
                return {scene, static_cast<float>(b), 0, 0};
            }
            const auto& poolList = pool->listUseTerrain[static_cast<size_t>(indexScenesNow)].listTerrain;
            for (int i = std::min(b, static_cast<int>(poolList.size())) - 1; i >= 0; --i) {
                TerrainInformation* info = InfoOf(poolList[static_cast<size_t>(i)].get());
                if (info && info->supportMenu) return {scene, static_cast<float>(i), 0, 0};
            }
            return {scene, -1, 0, 0};
        }
    }
    float z = listShowTerrain.empty() || !listShowTerrain[0] ? 0 : ZOf(listShowTerrain[0].get());
    if (!listShowTerrain.empty()) GetListCodeTerrainNow();
    return {scene, static_cast<float>(b), z, ground};
}

// ------------------------------------------------------------------------------------------- score to beat

void TerrainController::UpdateHighScorePanel() {
    GameObject* panel = Modules::panelHighScoreNow.get();
    if (!panel || !panel->activeSelf()) return;
    if (Modules::totalScoreNow > Modules::scorePlayer) {
        int left = engine::Mathf::RoundToInt(Modules::totalScoreNow - Modules::scorePlayer);
        if (GameObject* text = Modules::textHighScore.get()) {
            auto* t = text->GetComponent<engine::ui::Text>();
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%d", left);
            if (t && t->text() != buffer) t->SetText(buffer);
        }
        return;
    }
    std::string sprite;
    if (engine::Transform* avatar = panel->transform().Find("Avatar"))
        if (auto* image = avatar->gameObject()->GetComponent<engine::ui::Image>())
            sprite = image->sprite.name;
    if (Modules::fbHighScore.empty()) {
        CreateEffectAvatar(sprite, AllLanguages::Text("playHighScore", Modules::indexLanguage));
        panel->SetActive(false);
        return;
    }
    std::string name;
    if (engine::Transform* text = panel->transform().Find("TextName"))
        if (auto* t = text->gameObject()->GetComponent<engine::ui::Text>()) name = t->text();
    CreateEffectAvatar(sprite, name);
    size_t n = Modules::fbHighScore.size();
    if (n > 1 && Modules::fbNameEnemy.size() >= n && Modules::fbAvatarEnemy.size() >= n) {
        if (engine::Transform* avatar = panel->transform().Find("Avatar"))
            ui_access::SetSprite(avatar->gameObject(), Modules::iconAvatarNull);
        LoadImage(Modules::fbAvatarEnemy[n - 2]);
        std::string upper = Modules::fbNameEnemy[n - 2];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (engine::Transform* text = panel->transform().Find("TextName"))
            ui_access::SetText(text->gameObject(), upper);
        Modules::totalScoreNow = Modules::fbHighScore[n - 2];
    } else {
        panel->SetActive(false);
    }
    Modules::fbHighScore.pop_back();
    if (!Modules::fbNameEnemy.empty()) Modules::fbNameEnemy.pop_back();
    if (!Modules::fbAvatarEnemy.empty()) Modules::fbAvatarEnemy.pop_back();
}

void TerrainController::CreateEffectAvatar(const std::string& newSprite, const std::string& newName) {
    float now = static_cast<float>(time().time);
    if (oldTimeEffect != 0 && now - oldTimeEffect < 0.2f) return;
    GameObject* tpl = effectAvatar.get();
    GameObject* parent = containEffectAvatar.get();
    if (!tpl || !parent) return;
    oldTimeEffect = now;
    GameObject* copy = world().Instantiate(tpl, &parent->transform(), false);
    copy->transform().SetLocalPosition({0, 0, 0});
    if (engine::Transform* avatar = copy->transform().Find("Avatar"))
        ui_access::SetSprite(avatar->gameObject(), newSprite);
    if (engine::Transform* text = copy->transform().Find("TextHighScore"))
        ui_access::SetText(text->gameObject(), newName);
    world().Destroy(copy, 1.0f);
}

void TerrainController::LoadImage(const std::string& url) {
    float now = static_cast<float>(time().time);
    if (oldTimeLoad != 0 && now - oldTimeLoad < 0.2f) return;
    oldTimeLoad = now;
    // The download and its decoding belong to the online services on the resource list.
    engine::SendMessage(Linked(Modules::listResources, this), "LoadImage", url);
}
