// SQLite's memory for the key-value store: small blocks come from free lists over a fixed arena that lives as
// long as the process, larger ones (and small ones once the arena is used up) from the C heap. A write of
// the store then takes nothing from the heap once blocks of its sizes have been used once.
#pragma once

namespace engine::storage_detail {

/// Gives SQLite the allocator above, once per process. It must come before SQLite's first use in the process
/// (SQLite refuses a new allocator once it runs): the store calls it before it opens its first file; when
/// SQLite already runs, its own allocator stays. True when SQLite uses the store's allocator.
bool InstallSqliteMemory();

}  // namespace engine::storage_detail
