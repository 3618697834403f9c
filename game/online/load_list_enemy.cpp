#include "game/online/load_list_enemy.h"

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/core/saved_values.h"
#include "game/online/online_services.h"
#include "game/online/score_protocol.h"
#include "platform/device/device.h"
#include "platform/log/log.h"

namespace online {

engine::Routine PostScoreExchange(bool* acknowledged) {
    const std::string id = Modules::device ? Modules::device->UniqueIdentifier() : std::string("Null");
    if (id == "Null") {
        *acknowledged = true;
        co_return;
    }
    score_protocol::PostValues values;
    values.idUser = id;
    values.name = Modules::fbName;
    values.avatar = Modules::fbLinkAvatar;
    values.totalScore = Modules::totalScore;
    values.country = SaveLoadData::LoadData("CodeCountry", true);
    values.win = Modules::winNow;
    values.lose = Modules::loseNow;
    values.fail = Modules::failNow;
    // Marked unsent until acknowledged: a game that ends while the post is under way posts it at its next
    // start.
    Modules::scoreUnsent = 1;
    saved_values::Store("SaveScoreUnsent");
    auto request = Services::Http().PostForm(Modules::linkPost, score_protocol::PostFields(values));
    std::string body;
    co_await Exchange(request, &body);
    if (score_protocol::IsAcknowledged(body)) {
        *acknowledged = true;
        // Only what this post carried is taken off: counters raised meanwhile go with the next post.
        Modules::winNow = std::max(0, Modules::winNow - values.win);
        Modules::loseNow = std::max(0, Modules::loseNow - values.lose);
        Modules::failNow = std::max(0, Modules::failNow - values.fail);
        Modules::scoreUnsent = 0;
    } else {
        *acknowledged = false;
        Modules::scoreUnsent = 1;
        engine::Log("online: score post not acknowledged (",
                    request->ok() ? "answer '" + body.substr(0, 40) + "'" : request->error(),
                    "); kept for the next post");
    }
    saved_values::Store("SaveRaceNow");
    saved_values::Store("SaveScoreUnsent");
}

}  // namespace online

void LoadListEnemy::Start() {
    // A post that was not acknowledged before the game last ended goes now, once.
    if (Modules::scoreUnsent) {
        engine::Log("online: posting the score left unsent");
        StartCoroutine([]() -> engine::Routine {
            bool acknowledged = false;
            co_await online::PostScoreExchange(&acknowledged);
        }());
    }
}

void LoadListEnemy::PostRaceCounters() {
    StartCoroutine([]() -> engine::Routine {
        bool acknowledged = false;
        co_await online::PostScoreExchange(&acknowledged);
    }());
}

void LoadListEnemy::Update() {
    online::Services::Poll();
}

void LoadListEnemy::CallStart() {
    ++generation_;
    statusPost = false;
    CancelInvoke("PostScoreFBNew");
    CancelInvoke("GetScoreFBNew");
    Modules::fbAvatarEnemy.clear();
    Modules::fbNameEnemy.clear();
    Modules::fbHighScore.clear();
    if (Modules::countryEnemy == 1) {
        StartCoroutine(PostScore());
        PostScoreWorld();
        return;
    }
    // Friends' scores come from the social network's component; without one the friends read as none.
    if (!fbController) fbController = Modules::facebookController;
    PostScoreFBNew();
    GetScoreFBNew();
}

engine::Routine LoadListEnemy::PostScore() {
    const int generation = generation_;
    bool acknowledged = false;
    co_await online::PostScoreExchange(&acknowledged);
    if (generation == generation_) statusPost = acknowledged;
}

void LoadListEnemy::PostScoreWorld() {
    // Checks once a second whether this component's post was acknowledged, then reads the country list.
    const int generation = generation_;
    StartCoroutine([](LoadListEnemy* self, int generation) -> engine::Routine {
        while (!self->statusPost) {
            co_await engine::WaitSeconds{1};
            if (generation != self->generation_) co_return;
        }
        co_await self->GetScoreCountry();
    }(this, generation));
}

engine::Routine LoadListEnemy::GetScoreCountry() {
    const int generation = generation_;
    auto request = online::Services::Http().PostForm(
        Modules::linkGetCountry,
        score_protocol::CountryListFields(SaveLoadData::LoadData("CodeCountry", true)));
    std::string body;
    co_await online::Exchange(request, &body);
    if (generation != generation_) co_return;
    score_protocol::Rivals rivals = score_protocol::RivalsFromCountryList(body, Modules::totalScore);
    engine::Log("online: ", rivals.names.size(), " rivals from the country list");
    Modules::fbNameEnemy = std::move(rivals.names);
    Modules::fbHighScore = std::move(rivals.scores);
    Modules::fbAvatarEnemy = std::move(rivals.avatars);
}

void LoadListEnemy::PostScoreFBNew() {
    // The social network is not part of this game yet: its friends' scores read as none.
    if (!fbController) return;
    engine::SendMessage(fbController.get(), "PostScore", true);
}

void LoadListEnemy::GetScoreFBNew() {
    if (!fbController) return;
    engine::SendMessage(fbController.get(), "GetScores");
}

void LoadListEnemy::LoadImage(const std::string& url) {
    engine::GameObject* panel = Modules::panelHighScoreNow.get();
    engine::Transform* avatar = panel ? panel->transform().Find("Avatar") : nullptr;
    if (!avatar) return;
    StartCoroutine(online::LoadAvatarInto(url, engine::Ref<engine::GameObject>(avatar->gameObject())));
}
