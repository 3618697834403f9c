// The desktop's data folder is on disk: a committed store needs nothing more.
#include "platform/storage/detail/persist.h"

namespace engine::storage_detail {

void PersistDataFolder() {}

}  // namespace engine::storage_detail
