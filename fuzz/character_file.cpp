// Reading a character file (content/characters/*.json) against the shipped clips, building its template.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz/fuzz_dir.h"
#include "game/runner/character_factory.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::LogCapture quiet;
    static engine::AnimationLibrary& shipped = *[] {
        auto* clips = new engine::AnimationLibrary;
        clips->LoadDirectory((quindle_fuzz::ShippedContent() / "clips").string());
        return clips;
    }();
    // A copy, so that a clip file the input names cannot change what the next input sees.
    engine::AnimationLibrary clips = shipped;
    engine::World world;
    // The folder its clip file is looked up in is a scratch one: inputs name no shipped files.
    CreateCharacterTemplate(world, std::string_view(reinterpret_cast<const char*>(data), size), clips,
                            quindle_fuzz::ScratchDir(), "fuzz.json");
    return 0;
}
