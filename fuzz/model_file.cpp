// Reading a model file (content/models/*.json) and building every model it holds into a world.
#include <cstdint>
#include <string_view>

#include "platform/log/log.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::LogCapture quiet;
    engine::ModelLibrary models;
    std::string error;
    models.LoadText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", &error);
    engine::World world;
    int built = 0;
    for (const std::string& name : models.Names()) {
        if (++built > 16) break;
        models.Instantiate(world, name);
        (void)models.ModelBounds(name);
    }
    return 0;
}
