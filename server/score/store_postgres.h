#pragma once
#include <string>

#include "server/score/store.h"

namespace score {
/// One PostgreSQL connection; `conninfo` is a libpq connection string or URI.
OpenResult OpenPostgresStore(const std::string& conninfo, const StoreSettings& settings, bool migrate);
}  // namespace score
