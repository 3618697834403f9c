// The two kinds of display behind Display::Create.
#pragma once

#include <memory>
#include <string>

#include "platform/window/window.h"

namespace engine::detail {

std::unique_ptr<Display> CreateHeadlessDisplay(World& world, const DisplaySettings& s,
                                               const UiPainterSettings& ui, std::string* why);
std::unique_ptr<Display> CreateWindowDisplay(World& world, const DisplaySettings& s,
                                             const UiPainterSettings& ui, std::string* why);
/// The shipped icon folder: $QUINDLE_CONTENT_DIR/icons, else content/icons of the source tree.
std::string IconDir();

}  // namespace engine::detail
