// A layout file (content/ui/*.json) built into a fresh world with the shipped icons and language tables,
// under a switched-off holder beside the main page's components (the target most shipped layouts name):
// a file with any problem builds nothing, and one without problems builds its root objects.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_dir.h"
#include "game/localization/all_languages.h"
#include "game/ui/layout.h"
#include "game/ui/message_setting.h"
#include "game/ui/page_main_game.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"

namespace {

/// The object the inputs' handlers may name as "Game".
class Receiver : public engine::Behaviour<Receiver> {
public:
    void Clicked() {}
    static void RegisterMethods(engine::MethodList<Receiver>& m) { m.Add<&Receiver::Clicked>("Clicked"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::LogCapture quiet;
    static const bool languages = AllLanguages::Load(quindle_fuzz::ShippedContent());
    FUZZ_CHECK(languages);

    engine::World world;
    engine::GameObject* holder = world.CreateObject("Holder");
    holder->SetActive(false);
    engine::GameObject* camera = world.CreateObject("MainCamera", &holder->transform());
    camera->AddComponent<PageMainGame>();
    camera->AddComponent<PageMainDialogs>();
    engine::GameObject* game = world.CreateObject("Game", &holder->transform());
    game->AddComponent<Receiver>();
    ui_layout::BuildOptions options;
    options.contentRoot = quindle_fuzz::ShippedContent();
    options.targets = {{"MainPage", camera}, {"Game", game}};
    const std::size_t before = world.ObjectCount();

    ui_layout::Layout layout =
        ui_layout::BuildLayout(world, std::string_view(reinterpret_cast<const char*>(data), size),
                               "ui/fuzz.json", &holder->transform(), options);
    if (!layout) {
        FUZZ_CHECK(layout.roots.empty() && world.ObjectCount() == before);
        return 0;
    }
    FUZZ_CHECK(world.ObjectCount() >= before + layout.roots.size());
    // Every root hangs under the holder but a template, which stands alone.
    for (engine::GameObject* root : layout.roots) {
        FUZZ_CHECK(root != nullptr);
        const engine::Transform* parent = root->transform().Parent();
        FUZZ_CHECK(parent == (root->isTemplate() ? nullptr : &holder->transform()));
    }
    return 0;
}
