// The browser's data folder is a copy in memory of what IndexedDB keeps (the page mounts it, see
// web/pre.js): a committed store is written out to IndexedDB, and the call returns once IndexedDB has it
// (the program's stack waits meanwhile), so that a Flush that returned is kept over a closed tab.
#include <emscripten.h>

#include "platform/storage/detail/persist.h"

namespace engine::storage_detail {

namespace {

// clang-format off
EM_ASYNC_JS(void, quindle_persist_data, (), {
    if (!Module.quindlePersist) return;
    await new Promise(function(resolve) { Module.quindlePersist(resolve); });
});
// clang-format on

}  // namespace

void PersistDataFolder() {
    quindle_persist_data();
}

}  // namespace engine::storage_detail
