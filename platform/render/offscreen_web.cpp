// The browser has no context without a page: the page's canvas is the only target (platform/window).
#include "platform/render/render.h"

namespace engine {

struct OffscreenContext::Impl {};

OffscreenContext::OffscreenContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OffscreenContext::~OffscreenContext() = default;
bool OffscreenContext::isGles() const {
    return true;
}
bool OffscreenContext::MakeCurrent() {
    return false;
}

std::unique_ptr<OffscreenContext> OffscreenContext::Create(const OffscreenSettings&, std::string* why) {
    if (why) *why = "the browser build draws on the page's canvas only";
    return nullptr;
}

}  // namespace engine
