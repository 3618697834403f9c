// The browser's data folder is a copy in memory of what IndexedDB keeps (the page mounts it, see
// web/pre.js): a committed store is written out to IndexedDB.
#include <emscripten.h>

#include "platform/storage/detail/persist.h"

namespace engine::storage_detail {

void PersistDataFolder() {
    // clang-format off
    EM_ASM({
        if (Module.quindlePersist) Module.quindlePersist();
    });
    // clang-format on
}

}  // namespace engine::storage_detail
