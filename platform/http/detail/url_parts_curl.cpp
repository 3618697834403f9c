// The parts of an http(s) address, read with libcurl's URL parser.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/http/detail/url_parts.h"

namespace engine::http_detail {

std::optional<UrlParts> SplitUrl(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlBytes) return std::nullopt;
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
        std::string value(text);
        curl_free(text);
        return value;
    };
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, 0);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || host->empty()) return std::nullopt;
    UrlParts parts{lower(*scheme), lower(*host), 0};
    if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    const unsigned long number = std::strtoul(port->c_str(), nullptr, 10);
    if (number == 0 || number > 65535) return std::nullopt;
    parts.port = static_cast<std::uint16_t>(number);
    return parts;
}

}  // namespace engine::http_detail
