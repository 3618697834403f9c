// The next rival of a run: the score-to-beat panel shown once the run has started.
#include <cctype>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/ui/page_main_game.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void PageMainGame::CheckAvatarEnemy() {
    if (Modules::fbHighScore.empty()) {
        ++Runtime;
        if (Runtime <= maxTime) {
            Invoke("CheckAvatarEnemy", 1);
            return;
        }
    }
    Runtime = 0;
    UpdateAvatarEnemy();
}

void PageMainGame::UpdateAvatarEnemy() {
    if (Modules::startViewOnline) {
        if (engine::GameObject* view = Modules::panelViewEnemy.get()) {
            view->SetActive(true);
            engine::SendMessage(view, "ResetView", {}, engine::SendMessageOptions::DontRequireReceiver);
        }
    } else if (engine::GameObject* panel = Modules::panelHighScoreNow.get()) {
        panel->SetActive(true);
    }
    Modules::totalScoreNow = Modules::totalScore;
    engine::GameObject* panel = Modules::panelHighScoreNow.get();
    if (!panel) return;
    engine::Transform* avatar = panel->transform().Find("Avatar");
    engine::Transform* name = panel->transform().Find("TextName");
    const size_t n = Modules::fbHighScore.size();
    if (n == 0 || Modules::fbNameEnemy.size() < n || Modules::fbAvatarEnemy.size() < n) {
        // No rivals: the player's own best score, with the own picture and name when there is a picture.
        const bool own = !Modules::fbMyAvatar.empty();
        if (avatar)
            ui_access::SetSprite(avatar->gameObject(), own ? Modules::fbMyAvatar : Modules::iconAvatarNull);
        if (name)
            ui_access::SetText(
                name->gameObject(),
                own ? Upper(Modules::fbName) : AllLanguages::Text("playHighScore", Modules::indexLanguage));
        return;
    }
    if (avatar) ui_access::SetSprite(avatar->gameObject(), Modules::iconAvatarNull);
    LoadImage(Modules::fbAvatarEnemy[n - 1]);
    if (name) ui_access::SetText(name->gameObject(), Upper(Modules::fbNameEnemy[n - 1]));
    Modules::totalScoreNow = Modules::fbHighScore[n - 1];
}

void PageMainGame::LoadImage(const std::string& url) {
    const float now = static_cast<float>(time().time);
    if (oldTimeLoad != 0 && now - oldTimeLoad < 0.2f) return;
    oldTimeLoad = now;
    // The download and its decoding belong to the online services on the resource list.
    engine::SendMessage(Linked(Modules::listResources, this), "LoadImage", url);
}
