#pragma once
#include <string>

#include "server/score/store.h"

namespace score {
/// One SQLite connection to the file at `path` (created when missing).
void ConfigureSqliteLibrary();
OpenResult OpenSqliteStore(const std::string& path, const StoreSettings& settings, bool migrate);
}  // namespace score
