// Picks the storage kind from the database url.

#include "server/score/store.h"

#include "server/score/schema.h"
#include "server/score/store_postgres.h"
#include "server/score/store_sqlite.h"

namespace score {

std::string_view StoreKind(std::string_view url) {
    if (url.starts_with("sqlite:") && url.size() > 7) return "sqlite";
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) return "postgresql";
    return "";
}

std::string DescribeStoreUrl(std::string_view url) {
    const std::string_view kind = StoreKind(url);
    if (kind == "sqlite") return "sqlite " + std::string(url.substr(7));
    if (kind == "postgresql") {
        // Keep only the database name: the rest may hold a user and a password.
        std::string_view rest = url.substr(url.find("//") + 2);
        const std::size_t slash = rest.find('/');
        std::string_view database =
            slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        database = database.substr(0, database.find('?'));
        return "postgresql database \"" + std::string(database.empty() ? "(default)" : database) + "\"";
    }
    return "unknown storage";
}

void ConfigureStorageLibraries() {
    ConfigureSqliteLibrary();
}

int CurrentSchemaVersion() {
    return schema::kCurrentVersion;
}

OpenResult OpenStore(const StoreSettings& settings, bool migrate) {
    const std::string_view kind = StoreKind(settings.url);
    if (kind == "sqlite") return OpenSqliteStore(settings.url.substr(7), settings, migrate);
    if (kind == "postgresql") return OpenPostgresStore(settings.url, settings, migrate);
    return {nullptr, "the database must be sqlite:PATH or postgresql://..."};
}

}  // namespace score
