// Making a flushed store durable beyond the file system the program sees.
#pragma once

namespace engine::storage_detail {

/// After a commit: on the desktop the file system already has it (nothing to do); in the browser the data
/// folder is written out to IndexedDB (asynchronously; the page also writes it when it is hidden).
void PersistDataFolder();

}  // namespace engine::storage_detail
