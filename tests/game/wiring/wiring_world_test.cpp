// The game's wiring on the whole game: every call by name made while a session plays (menu, back key,
// pause, runs played by the autopilot with their crashes, revives and results), every button and touch
// handler and animation event of the built scenes, and every method name the game's sources send is
// answered by a registered method; every scene link of the start and main scenes is set; every sprite name
// the game uses is an icon file. Receivers of features that are not built yet are listed below, each with
// what will answer it; an entry that gets answered must leave the list.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/autopilot/autopilot.h"
#include "game/core/scene_links.h"
#include "platform/log/log.h"
#include "tests/game/flow/flow_world.h"

namespace {

using engine::GameObject;

/// A call by name whose receiver belongs to a feature not built yet: the object it goes to, by name
/// ("*" when it goes to an empty link), and the method.
struct NotYetAnswered {
    const char* object;
    const char* method;
    const char* answeredBy;  // what will answer it
};

// Every call by name has its receiver today; a feature still to come lists its calls here.
const std::vector<NotYetAnswered> kNotYetAnswered = {};

const NotYetAnswered* Listed(const std::string& object, std::string_view method) {
    for (const NotYetAnswered& n : kNotYetAnswered)
        if (method == n.method && (object == n.object || std::string_view(n.object) == "*")) return &n;
    return nullptr;
}
bool ListedMethod(std::string_view method) {
    for (const NotYetAnswered& n : kNotYetAnswered)
        if (method == n.method) return true;
    return false;
}

/// Whether some component of `o` has `method`.
bool Answers(const GameObject& o, std::string_view method) {
    for (const auto& c : o.components())
        if (c->Methods().IndexOf(method) >= 0) return true;
    return false;
}

std::filesystem::path SourceDir() {
    const char* dir = std::getenv("QUINDLE_SOURCE_DIR");
    return dir ? dir : ".";
}

class WiringWorld : public flow_test::FlowWorld {
protected:
    struct Unanswered {
        std::string object, path, method;
    };
    std::vector<Unanswered> unanswered;  // calls that needed a receiver and had none
    std::set<std::string> sent;          // every method name called
    std::set<std::string> registered;    // every method name of the components seen

    void WorldMade() override {
        world->SetCallHook([this](const engine::NamedCall& call) {
            sent.emplace(call.method);
            if (call.answered || call.options == engine::SendMessageOptions::DontRequireReceiver) return;
            unanswered.push_back({call.target->name, call.target->Path(), std::string(call.method)});
        });
    }
    void SetUp() override {
        FlowWorld::SetUp();
        NoteMethods();
    }
    /// Adds the method names of every component there is now (templates too).
    void NoteMethods() {
        for (const auto& o : world->objects())
            for (const auto& c : o->components()) {
                const engine::MethodTable& t = c->Methods();
                for (int i = 0; i < t.Count(); ++i) registered.insert(t.NameAt(i));
            }
    }
    void StepNoting(int frames) {
        for (int i = 0; i < frames; ++i) {
            Step();
            if (i % 30 == 0) NoteMethods();
        }
    }
    void BackKey() {
        events->BackKey();
        Step();
    }

    /// The menu and its back key; a run paused and resumed by the back key, revived once, ended through the
    /// not-enough-keys and first-time bonus dialogs; the results page's play button; then the autopilot
    /// plays on (pickups, power-ups, the guard).
    void PlaySession() {
        StepNoting(60);
        BackKey();  // in the menu: the settings
        StepNoting(30);
        BackKey();  // in the settings: closes them
        StepNoting(30);
        Modules::totalKey = 1;
        Modules::SaveKey();
        ASSERT_NO_FATAL_FAILURE(Play());
        StepNoting(60);
        BackKey();  // in a run: the pause dialog
        StepNoting(30);
        EXPECT_EQ(world->time().timeScale, 0) << "paused";
        BackKey();  // in the pause dialog: resumes through the count-down
        StepNoting(300);
        EXPECT_EQ(world->time().timeScale, 1) << "resumed";
        ASSERT_NO_FATAL_FAILURE(Crash());
        Tap(Child(Modules::mesSaveMeBox, "ButtonSaveMe"));  // one key: revived
        StepNoting(120);
        ASSERT_NO_FATAL_FAILURE(Crash());
        Tap(Child(Modules::mesSaveMeBox, "ButtonSaveMe"));  // two keys needed
        Tap(Child(Modules::mesNotEnoughKey, "ButtonCancel"));
        Tap(Child(Modules::bonusFirstBox, "ButtonCloseBox"));
        StepNoting(60);
        GameObject* results = nullptr;
        for (const Ref<GameObject>* c :
             {&Modules::containHighScore, &Modules::containOpenBox, &Modules::containAchievement})
            if (Shown(*c)) results = c->get();
        ASSERT_NE(results, nullptr) << "a results page";
        // The new-high-score page has no play button: a tap anywhere leads on.
        GameObject* play = Child(results, "ButtonPlay");
        Tap(play ? play : Child(results, "TapArea"));
        world->CreateObject("Autopilot")->AddComponent<Autopilot>();
        StepNoting(60 * 60);
    }
};

TEST_F(WiringWorld, EveryCallByNameOfAPlayedSessionIsAnsweredOrListedAsNotYetBuilt) {
    ASSERT_NO_FATAL_FAILURE(PlaySession());
    EXPECT_EQ(RunStats::Get().revives, 1);

    std::set<std::string> faults, seenListed;
    for (const Unanswered& u : unanswered) {
        if (const NotYetAnswered* n = Listed(u.object, u.method))
            seenListed.insert(n->method);
        else
            faults.insert("'" + u.method + "' to " + u.path);
    }
    for (const std::string& fault : faults) ADD_FAILURE() << "no component answers " << fault;
    // An entry whose method is now answered wherever it was sent must leave the list.
    for (const NotYetAnswered& n : kNotYetAnswered)
        if (std::string_view(n.object) != "*" && sent.count(n.method) && !seenListed.count(n.method))
            ADD_FAILURE() << "'" << n.method << "' is answered now: take it off the list";
    EXPECT_TRUE(sent.count("StartMainGame")) << "the hook saw the camera's animation event";
    EXPECT_TRUE(sent.count("UseItemBuy")) << "the hook saw the autopilot's head start";
}

TEST_F(WiringWorld, EveryHandlerAndAnimationEventOfTheBuiltScenesIsAnswered) {
    int handlers = 0, events = 0;
    auto check = [&](const GameObject* target, const std::string& method, const GameObject& from) {
        ++handlers;
        ASSERT_NE(target, nullptr) << from.Path() << ": a handler '" << method << "' without a target";
        EXPECT_TRUE(Answers(*target, method) || Listed(target->name, method))
            << from.Path() << ": no component of " << target->Path() << " answers '" << method << "'";
    };
    for (const auto& o : world->objects()) {
        if (auto* button = o->GetComponent<engine::ui::Button>())
            button->onClick.ForEachCall([&](GameObject* t, const std::string& m) { check(t, m, *o); });
        if (auto* trigger = o->GetComponent<engine::ui::EventTrigger>())
            for (auto* e :
                 {&trigger->onPointerDown, &trigger->onPointerUp, &trigger->onPointerClick,
                  &trigger->onPointerHold, &trigger->onBeginDrag, &trigger->onDrag, &trigger->onEndDrag})
                e->ForEachCall([&](GameObject* t, const std::string& m) { check(t, m, *o); });
        if (auto* animator = o->GetComponent<engine::Animator>(); animator && animator->controller())
            for (const engine::AnimatorStateDef& state : animator->controller()->states) {
                std::vector<const engine::AnimationEvent*> all;
                for (const engine::AnimationEvent& e : state.events) all.push_back(&e);
                if (state.clip)
                    for (const engine::AnimationEvent& e : state.clip->events()) all.push_back(&e);
                for (const engine::AnimationEvent* e : all) {
                    ++events;
                    EXPECT_TRUE(Answers(*o, e->method)) << o->Path() << ": state " << state.name << " sends '"
                                                        << e->method << "', unanswered";
                }
            }
    }
    EXPECT_GE(handlers, 10) << "the buttons of the main page and its dialogs";
    EXPECT_GE(events, 3) << "the dialogs' DeactiveBox and the camera's StartMainGame";
}

TEST_F(WiringWorld, EveryMethodNameInTheGamesSourcesIsRegisteredByAComponent) {
    // Names sent from the code: the first string literal of a call by name.
    const std::regex call(
        R"re(\b(?:SendMessage|Invoke|InvokeRepeating|AddCall|CallPage)\s*\([^;]*?"([A-Za-z_]\w*)")re");
    const std::regex add(R"re(Add<&[^>]+>\("([A-Za-z_]\w*)"\))re");
    std::map<std::string, std::string> names;  // name, where it is sent
    std::set<std::string> declared;            // names registered in the sources
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceDir() / "game")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
            names.emplace((*it)[1], entry.path().filename().string());
        for (std::sregex_iterator it(source.begin(), source.end(), add), end; it != end; ++it)
            declared.insert((*it)[1]);
    }
    ASSERT_GE(names.size(), 40u) << "the sources were found and read";
    StepNoting(60);
    for (const auto& [name, where] : names)
        EXPECT_TRUE(registered.count(name) || declared.count(name) || ListedMethod(name))
            << "'" << name << "' (sent in " << where << ") is registered by no component";
}

TEST_F(WiringWorld, TheSceneLinksOfTheStartAndMainScenesAreSet) {
    for (const SceneLinkInfo& link : SceneLinks()) {
        switch (link.setBy) {
            case LinkSetBy::StartScene:
            case LinkSetBy::MainScene:
            case LinkSetBy::FirstReset:
                EXPECT_TRUE(*link.link) << "Modules." << link.name << " is empty";
                break;
            case LinkSetBy::Later:
                EXPECT_FALSE(*link.link)
                    << "Modules." << link.name << " is set now: mark it as set by its scene";
                break;
            case LinkSetBy::Optional:
                break;
        }
    }
    // The main page's own links; the dialogs of the menus, shop, online races and social network come later.
    const std::pair<const char*, const engine::Ref<GameObject>*> pageLinks[] = {
        {"containUIMenu", &page->containUIMenu},
        {"containUIPlay", &page->containUIPlay},
        {"parentCam", &page->parentCam},
        {"cameraMain", &page->cameraMain},
        {"enemyLeft", &page->enemyLeft},
        {"buttonPause", &page->buttonPause},
        {"createEnemyLeft", &page->createEnemyLeft},
        {"mesPauseGame", &page->mesPauseGame},
        {"mesSaveMeBox", &page->mesSaveMeBox},
        {"mesNotEnoughKey", &page->mesNotEnoughKey},
        {"mesCountTime", &page->mesCountTime},
        {"bonusFirstBox", &page->bonusFirstBox},
    };
    for (const auto& [name, link] : pageLinks) EXPECT_TRUE(*link) << "PageMainGame." << name << " is empty";
    EXPECT_TRUE(page->textTotalSkis && page->textTotalKeys) << "the menu counters";
}

TEST_F(WiringWorld, AnEmptyLinkIsLoggedOnceWithItsReadersPath) {
    engine::LogCapture log;
    Modules::parReborn = nullptr;
    GameObject* reader = Modules::mainCharacter.get();
    ASSERT_NE(reader, nullptr);
    const engine::Component* hero = reader->GetComponent<HeroController>();
    EXPECT_EQ(Linked(Modules::parReborn, hero), nullptr);
    EXPECT_EQ(Linked(Modules::parReborn, hero), nullptr);
    EXPECT_EQ(log.Count("the scene link 'parReborn' is empty where '" + reader->Path() + "' reads it"), 1);
    Modules::panelFakeCity = nullptr;
    EXPECT_EQ(Linked(Modules::panelFakeCity, hero), nullptr);
    EXPECT_EQ(log.Count("panelFakeCity"), 0) << "a link of a feature not built yet is empty on purpose";
    EXPECT_EQ(Linked(Modules::poolOthers, hero), Modules::poolOthers.get());
}

TEST_F(WiringWorld, EverySpriteNameTheGameUsesIsAnIconFile) {
    ASSERT_NO_FATAL_FAILURE(Play());
    StepNoting(30);
    std::set<std::string> sprites(Modules::listIconItem.begin(), Modules::listIconItem.end());
    sprites.insert(Modules::listIconBonus.begin(), Modules::listIconBonus.end());
    for (const std::string* s :
         {&Modules::iconHeadStart, &Modules::iconScoreBooster, &Modules::iconAvatarNull})
        sprites.insert(*s);
    for (const ListMissionsClass& m : Modules::listMissions) sprites.insert(m.icon);
    for (const auto& o : world->objects()) {
        std::vector<engine::ui::Image*> images;
        o->GetComponents(images);
        for (const engine::ui::Image* image : images)
            if (!image->sprite.name.empty()) sprites.insert(image->sprite.name);
    }
    EXPECT_GE(sprites.size(), 10u);
    const std::filesystem::path icons = SourceDir() / "content" / "icons";
    for (const std::string& name : sprites) {
        if (name.empty()) continue;
        EXPECT_TRUE(std::filesystem::exists(icons / (name + ".svg")))
            << "no icon file for the sprite '" << name << "'";
    }
}

}  // namespace
