// Where there is no desktop notification service (the browser build): the notifications are kept in their
// file only, as the file notifier keeps them.
#include "platform/notify/notify.h"

#include <utility>

namespace engine::notify {

std::unique_ptr<Notifier> MakeDesktopNotifier(DesktopSettings settings) {
    return MakeFileNotifier(std::move(settings.file));
}

}  // namespace engine::notify
