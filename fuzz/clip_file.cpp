// Reading a clip file (content/clips/*.json): its clips and controllers, and every clip it adds found again.
#include <cstdint>
#include <string_view>

#include "platform/anim/anim.h"
#include "platform/log/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::LogCapture quiet;
    engine::AnimationLibrary clips;
    clips.LoadText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    for (const std::string& name : clips.ClipNames()) {
        auto clip = clips.FindClip(name);
        if (!clip) __builtin_trap();
        (void)clip->length();
    }
    return 0;
}
