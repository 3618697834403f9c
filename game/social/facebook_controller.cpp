#include "game/social/facebook_controller.h"

#include <cmath>
#include <sstream>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/online/online_services.h"
#include "platform/data/data.h"
#include "platform/log/log.h"

namespace social {
namespace {
std::unique_ptr<engine::social::SocialKit>& KitSlot() {
    static std::unique_ptr<engine::social::SocialKit> kit = engine::social::MakeLocalKit();
    return kit;
}
}  // namespace

engine::social::SocialKit& Kit() {
    return *KitSlot();
}
void SetKit(std::unique_ptr<engine::social::SocialKit> kit) {
    KitSlot() = kit ? std::move(kit) : engine::social::MakeLocalKit();
}

}  // namespace social

namespace {

using engine::social::GraphResult;
using engine::social::Method;

bool FriendsMode() {
    return Modules::countryEnemy != 1;
}

std::string FirstWord(const std::string& name) {
    return name.substr(0, name.find(' '));
}

// The score text read digit by digit, as the list shows it.
int ScoreValue(const std::string& text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

void ButtonSound() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
}

// A dialog's title, note and button in the current language (title and button in font A).
void Captions(const engine::Ref<engine::ui::Text>& title, const engine::Ref<engine::ui::Text>& note,
              const engine::Ref<engine::ui::Text>& button, const AllLanguages::Texts& titleKey,
              const AllLanguages::Texts& noteKey, const AllLanguages::Texts& buttonKey) {
    SetLanguageText(title.get(), AllLanguages::Pick(titleKey, Modules::indexLanguage), true);
    SetLanguageText(note.get(), AllLanguages::Pick(noteKey, Modules::indexLanguage), false);
    SetLanguageText(button.get(), AllLanguages::Pick(buttonKey, Modules::indexLanguage), true);
}

// The closing animation of a dialog, with the button's sound.
void CloseDialog(engine::GameObject* box) {
    ui_access::SetTrigger(box, "TriClose");
    ButtonSound();
}

// Starts the sign-in when the player is signed out (true: the dialog waits for it).
bool SignInFirst(bool& waiting) {
    if (social::Kit().IsLoggedIn()) return false;
    waiting = true;
    engine::SendMessage(Modules::facebookController.get(), "FBlogin");
    return true;
}

// While a dialog waits for the sign-in: the code and address in its note; false once it is over.
bool ShowSignIn(const engine::Ref<engine::ui::Text>& note) {
    auto& kit = social::Kit();
    const engine::social::DeviceLogin login = kit.PendingLogin();
    if (!login.userCode.empty()) {
        if (auto* text = note.get()) text->SetText(login.verificationUri + "\n" + login.userCode);
        return true;
    }
    return kit.SigningIn();
}

}  // namespace

// ------------------------------------------------------------------------------ start and sign-in

void FacebookController::Awake() {
    world().DontDestroyOnLoad(gameObject());
    Modules::facebookController = engine::Ref<engine::GameObject>(gameObject());
}

void FacebookController::Start() {
    auto& kit = social::Kit();
    if (kit.IsInitialized()) {
        kit.ActivateApp();
        UpdateSignedIn();
        return;
    }
    engine::Ref<engine::GameObject> self(gameObject());
    kit.Init([self] {
        social::Kit().ActivateApp();
        if (engine::GameObject* o = self.get())
            if (auto* c = o->GetComponent<FacebookController>()) c->UpdateSignedIn();
    });
}

void FacebookController::OnApplicationPause(bool paused) {
    if (paused) return;
    auto& kit = social::Kit();
    if (kit.IsInitialized())
        kit.ActivateApp();
    else
        kit.Init([] { social::Kit().ActivateApp(); });
}

void FacebookController::Update() {
    social::Kit().Poll();
}

void FacebookController::UpdateSignedIn() {
    auto& kit = social::Kit();
    if (!kit.IsLoggedIn()) return;
    kit.API("/me?fields=first_name", Method::Get, {}, [](const GraphResult& r) {
        if (!r.error.empty()) {
            engine::Log("social: ", r.error);
            return;
        }
        engine::data::Document answer = engine::data::Document::Parse(r.rawResult, "first name");
        const std::string name = answer.root().Get<std::string>("first_name", "");
        if (!name.empty()) Modules::fbName = name;
    });
    const std::string id = kit.UserId();
    kit.API("/me/picture?type=square&height=128&width=128", Method::Get, {}, [id](const GraphResult& r) {
        if (!r.isPicture) return;
        Modules::fbLinkAvatar = engine::social::PictureAddress(social::Kit().GraphBase(), id);
        engine::Log("social: picture ", Modules::fbLinkAvatar);
        // The picture becomes the sprite of the player's avatar once decoded.
        online::Services::LoadNamedSprite(
            social::kMyAvatarSprite, Modules::fbLinkAvatar,
            [](bool shown) {
                if (shown) Modules::fbMyAvatar = social::kMyAvatarSprite;
            },
            std::vector<std::uint8_t>(r.rawResult.begin(), r.rawResult.end()));
    });
    Modules::fbID = id;
}

void FacebookController::FBlogin() {
    engine::Ref<engine::GameObject> self(gameObject());
    social::Kit().LogInWithReadPermissions({"user_friends", "public_profile", "email"},
                                           [self](const std::string& error) {
                                               if (!error.empty()) {
                                                   engine::Log("social: ", error);
                                                   return;
                                               }
                                               auto& kit = social::Kit();
                                               if (kit.IsLoggedIn()) {
                                                   engine::Log("FB is logged in");
                                                   kit.LogInWithPublishPermissions({"publish_actions"});
                                                   if (Modules::bonusFacebook == "No") {
                                                       Modules::totalCoin += 10000;
                                                       Modules::SaveCoin();
                                                       Modules::bonusFacebook = "Yes";
                                                       Modules::SaveBonusFacebook();
                                                   }
                                               } else {
                                                   engine::Log("FB is not logged in");
                                               }
                                               if (engine::GameObject* o = self.get())
                                                   if (auto* c = o->GetComponent<FacebookController>())
                                                       c->UpdateSignedIn();
                                           });
}

// ------------------------------------------------------------------------------ scores

std::vector<social::ScoreEntry> FacebookController::DeserializeScores(const std::string& text) {
    std::vector<social::ScoreEntry> entries;
    engine::data::Document answer = engine::data::Document::Parse(text, "scores");
    const engine::data::Value root = answer.root();
    if (!root.IsObject() || !root["data"].IsArray()) return entries;
    for (const engine::data::Value& item : root["data"].Items()) {
        const engine::data::Value score = item["score"], user = item["user"];
        if (!score.IsNumber() || !user.IsObject()) continue;
        const std::optional<std::int64_t> whole = score.As<std::int64_t>(false);
        if (!whole || *whole < 0) continue;
        entries.push_back(
            {std::to_string(*whole), user.Get<std::string>("id", ""), user.Get<std::string>("name", "")});
    }
    return entries;
}

std::string FacebookController::GetPictureURL(const std::string& id, std::optional<int> width,
                                              std::optional<int> height, const std::string& type) {
    std::string url = "/" + id + "/picture";
    if (!width && !height && type.empty()) return url;
    url += "?g";
    if (width) url += "&width=" + std::to_string(*width);
    if (height) url += "&height=" + std::to_string(*height);
    if (!type.empty()) url += "&type=" + type;
    return url;
}

void FacebookController::PostScore(bool check) {
    auto& kit = social::Kit();
    if (!kit.IsLoggedIn()) return;
    if (check) {
        checkScore = true;
        GetScores();
        return;
    }
    checkScore = false;
    const int best = static_cast<int>(std::nearbyint(Modules::totalScore));
    const int score = postNewScore ? best : oldScore;
    engine::Ref<engine::GameObject> self(gameObject());
    kit.API("/me/scores", Method::Post, {{"score", std::to_string(score)}}, [self](const GraphResult& r) {
        engine::Log("Post score ", r.rawResult);
        if (engine::GameObject* o = self.get())
            if (auto* c = o->GetComponent<FacebookController>()) c->isPostDone = true;
    });
}

void FacebookController::GetScores() {
    auto& kit = social::Kit();
    if (!kit.IsLoggedIn()) return;
    const bool own = checkScore;
    const std::string path = own ? "/" + kit.UserId() + "/scores" : "/app/scores?fields=score,user.limit(30)";
    engine::Ref<engine::GameObject> self(gameObject());
    kit.API(path, Method::Get, {}, [self, own](const GraphResult& r) {
        engine::GameObject* o = self.get();
        auto* c = o ? o->GetComponent<FacebookController>() : nullptr;
        if (!c) return;
        if (!r.error.empty()) engine::Log("social: ", r.error);
        c->BuildList(DeserializeScores(r.rawResult), own);
    });
}

void FacebookController::BuildList(const std::vector<social::ScoreEntry>& entries, bool ownScores) {
    scoresList = entries;
    const bool fillRivals = getEnemy && FriendsMode() && !ownScores;
    if (fillRivals) {
        Modules::fbNameEnemy.clear();
        Modules::fbHighScore.clear();
        Modules::fbAvatarEnemy.clear();
    }
    if (engine::GameObject* old = panelGetInfo.get()) world().Destroy(old);
    panelGetInfo = {};
    engine::Transform* content = nullptr;
    engine::GameObject* item = nullptr;
    if (engine::GameObject* tpl = panelListFriend.get()) {
        engine::GameObject* panel = world().Instantiate(tpl);
        panelGetInfo = engine::Ref<engine::GameObject>(panel);
        content = panel->transform().Find("Content");
        engine::Transform* row = content ? content->Find("Item") : nullptr;
        item = row ? row->gameObject() : nullptr;
    }
    const std::string base = social::Kit().GraphBase();
    // Rows one under the other, each a row's height below the one before.
    float rowHeight = 0;
    if (auto* rect = item ? item->GetComponent<engine::ui::RectTransform>() : nullptr)
        rowHeight = rect->sizeDelta().y;
    int i = 0;
    for (const social::ScoreEntry& entry : entries) {
        ++i;
        const std::string name = FirstWord(entry.userName);
        const int score = ScoreValue(entry.score);
        if (item && content) {
            engine::GameObject* row = i == 1 ? item : world().Instantiate(item, content);
            row->name = "Item";
            if (auto* rect = row->GetComponent<engine::ui::RectTransform>())
                rect->SetAnchoredPosition(
                    {rect->anchoredPosition().x,
                     item->GetComponent<engine::ui::RectTransform>()->anchoredPosition().y -
                         static_cast<float>(i - 1) * rowHeight});
            if (i % 2 == 0)
                if (auto* image = row->GetComponent<engine::ui::Image>())
                    image->color = Modules::colorListLine;
            auto text = [row](const char* child, const std::string& value) {
                if (engine::Transform* t = row->transform().Find(child))
                    ui_access::SetText(t->gameObject(), value);
            };
            text("Name", name);
            text("Score", std::to_string(score));
            text("Index", std::to_string(i));
            if (engine::Transform* avatar = row->transform().Find("Avatar"))
                StartCoroutine(online::LoadAvatarInto(base + GetPictureURL(entry.userId, 128, 128),
                                                      engine::Ref<engine::GameObject>(avatar->gameObject())));
        }
        if (fillRivals && Modules::totalScore <= static_cast<float>(score)) {
            Modules::fbNameEnemy.push_back(name);
            Modules::fbHighScore.push_back(static_cast<float>(score));
            Modules::fbAvatarEnemy.push_back(engine::social::PictureAddress(base, entry.userId));
        }
        if (ownScores) oldScore = score;
    }
    if (ownScores) {
        postNewScore = Modules::totalScore > static_cast<float>(oldScore);
        PostScore(false);
        return;
    }
    isGetDone = true;
    getEnemy = false;
}

void FacebookController::RewardInviteFB(const std::string& rawResult) {
    engine::data::Document answer = engine::data::Document::Parse(rawResult, "invitation");
    const std::string to = answer.root().Get<std::string>("to", "");
    if (to.empty()) return;
    int n = 1;
    for (char c : to) n += c == ',';
    const int coins = std::min(n * Modules::coinBonusInvite, Modules::coinMaxInvite);
    if (coins <= 0) return;
    Modules::totalCoin += coins;
    Modules::SaveCoin();
    Modules::coinMaxInvite -= coins;
    Modules::SaveCheckInviteFB();
}

// ------------------------------------------------------------------------------ share and invite

bool Modules::CheckReceivedFB() {
    for (const std::string& code : listHeroUnlock)
        if (code == codeHeroReward) return true;
    return false;
}

void Modules::ClickShareFB() {
    std::ostringstream best;
    best << totalScore;
    const std::string description =
        AllLanguages::Pick(AllLanguages::menuInforDetail, indexLanguage) + ". " +
        (AllLanguages::Pick(AllLanguages::menuInforStart, indexLanguage) + " " + best.str() + " " +
         AllLanguages::Pick(AllLanguages::menuInforEnd, indexLanguage));
    social::Kit().ShareLink(linkChange + linkStoreGame, "Brindlewick", description, linkIconGame,
                            [](const GraphResult& r) { RewardShareFB(r.rawResult); });
}

void Modules::RewardShareFB(const std::string&) {
    if (CheckReceivedFB()) return;
    listHeroUnlock.push_back(codeHeroReward);
    SaveListHeroUnlock();
}

void MessageShareFB::StartShowMessage() {
    if (Modules::CheckReceivedFB()) {  // the reward is had: share at once, without the dialog
        gameObject()->SetActive(false);
        Modules::ClickShareFB();
        return;
    }
    Captions(textTitle, textNote, textButton, AllLanguages::menuShare, AllLanguages::menuNoteShare,
             AllLanguages::menuButtonShare);
}

void MessageShareFB::Update() {
    if (waitingSignIn && !ShowSignIn(textNote)) {
        waitingSignIn = false;
        StartShowMessage();
    }
}

void MessageShareFB::ButtonShareClick() {
    if (SignInFirst(waitingSignIn)) return;
    Modules::ClickShareFB();
    ButtonCloseClick();
}

void MessageShareFB::ButtonCloseClick() {
    CloseDialog(gameObject());
}

namespace {
void SendInvite(bool rewarded) {
    social::Kit().AppRequest(AllLanguages::Pick(AllLanguages::menuMessageInvite, Modules::indexLanguage), 100,
                             "", AllLanguages::Pick(AllLanguages::menuTitleInvite, Modules::indexLanguage),
                             [rewarded](const GraphResult& r) {
                                 if (!r.error.empty()) engine::Log("social: ", r.error);
                                 if (rewarded) FacebookController::RewardInviteFB(r.rawResult);
                             });
}
}  // namespace

void MessageInviteFB::StartShowMessage() {
    if (Modules::coinMaxInvite <= 0) {  // today's budget is spent: the request goes without a reward
        gameObject()->SetActive(false);
        SendInvite(false);
        return;
    }
    Captions(textTitle, textNote, textButton, AllLanguages::menuInvite, AllLanguages::menuNoteInvite,
             AllLanguages::menuButtonInvite);
}

void MessageInviteFB::Update() {
    if (waitingSignIn && !ShowSignIn(textNote)) {
        waitingSignIn = false;
        StartShowMessage();
    }
}

void MessageInviteFB::ButtonInviteClick() {
    if (SignInFirst(waitingSignIn)) return;
    SendInvite(true);
    ButtonCloseClick();
}

void MessageInviteFB::ButtonCloseClick() {
    CloseDialog(gameObject());
}
