// The parts of an http(s) address, read with the browser's URL parser (the one its fetch uses).
#include <emscripten.h>

#include <cstdlib>

#include "platform/http/detail/url_parts.h"

namespace engine::http_detail {

namespace {

// Writes "scheme\nhost\nport" (host lower case, IPv6 without brackets, the scheme's port when none is
// written) into a malloc'ed string; 0 for an address the browser cannot read.
// clang-format off
EM_JS(char*, quindle_split_url, (const char* url), {
    try {
        const u = new URL(UTF8ToString(url));
        const scheme = u.protocol.replace(/:$/, "");
        let host = u.hostname.toLowerCase();
        if (host.startsWith("[") && host.endsWith("]")) host = host.slice(1, -1);
        const port = u.port ? u.port : (scheme == "https" ? "443" : scheme == "http" ? "80" : "0");
        const text = scheme + "\n" + host + "\n" + port;
        const size = lengthBytesUTF8(text) + 1;
        const out = _malloc(size);
        stringToUTF8(text, out, size);
        return out;
    } catch (e) {
        return 0;
    }
});
// clang-format on

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlBytes) return std::nullopt;
    char* text = quindle_split_url(std::string(url).c_str());
    if (!text) return std::nullopt;
    const std::string parts(text);
    std::free(text);
    const std::size_t first = parts.find('\n'), second = parts.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    UrlParts out{parts.substr(0, first), parts.substr(first + 1, second - first - 1), 0};
    if ((out.scheme != "http" && out.scheme != "https") || out.host.empty()) return std::nullopt;
    const unsigned long number = std::strtoul(parts.c_str() + second + 1, nullptr, 10);
    if (number == 0 || number > 65535) return std::nullopt;
    out.port = static_cast<std::uint16_t>(number);
    return out;
}

}  // namespace engine::http_detail
