/*
 * Builds the pool of pieces step by step. CallStart counts the codes and resets the cursors; each
 * FixedUpdate then handles one code, with indexI on the track scene and indexJ on the code.
 * Finished scenes move from listTerrainNow to listUseTerrain.
 */
#include "game/track/create_pool_terrains.h"

#include "game/track/terrain_information.h"

using engine::GameObject;

void CreatePoolTerrains::CallStart() {
    indexI = 0;
    indexJ = 0;
    totalObject = 0;
    runTime = 0;
    listTerrainNow.clear();
    listUseTerrain.clear();
    for (const auto& scene : listSceneTerrain) totalObject += static_cast<int>(scene.listTerrain.size());
    mesStart = true;
}

float CreatePoolTerrains::GetPercent() const {
    // Avoids dividing by zero: a started pool without codes reads as complete.
    if (totalObject <= 0) return mesStart ? 1.0f : 0.0f;
    return static_cast<float>(runTime) / static_cast<float>(totalObject);
}

void CreatePoolTerrains::FixedUpdate() {
    if (!mesStart || runTime >= totalObject) return;
    // Track scenes with no codes hold no copies: move past them.
    while (indexI < static_cast<int>(listSceneTerrain.size()) &&
           listSceneTerrain[static_cast<size_t>(indexI)].listTerrain.empty()) {
        // The empty entry keeps listUseTerrain indexed like listSceneTerrain.
        listUseTerrain.emplace_back();
        ++indexI;
    }
    if (indexI >= static_cast<int>(listSceneTerrain.size())) return;
    const auto& codes = listSceneTerrain[static_cast<size_t>(indexI)].listTerrain;
    const std::string& code = codes[static_cast<size_t>(indexJ)];
    GameObject* copy = nullptr;
    for (const auto& tpl : listTypeTerrain) {
        GameObject* t = tpl.get();
        if (!t) continue;
        TerrainInformation* info = t->GetComponent<TerrainInformation>();
        if (!info || info->codeTerrain != code) continue;
        copy = world().Instantiate(t, &transform(), false);
        if (TerrainInformation* ci = copy->GetComponent<TerrainInformation>()) ci->GetStart();
        copy->SetActive(false);
        break;
    }
    // A code without a template still adds an empty entry and counts as a step, so positions match
    // the code list and progress reaches its total.
    listTerrainNow.emplace_back(copy);
    ++runTime;
    ++indexJ;
    if (indexJ >= static_cast<int>(codes.size())) {
        listUseTerrain.emplace_back(std::move(listTerrainNow));
        // A moved-from vector has no guaranteed content, so it is cleared before the next scene.
        listTerrainNow.clear();
        ++indexI;
        indexJ = 0;
        // Trailing empty track scenes get their (empty) entries at once.
        while (runTime >= totalObject && indexI < static_cast<int>(listSceneTerrain.size())) {
            listUseTerrain.emplace_back();
            ++indexI;
        }
    }
}
