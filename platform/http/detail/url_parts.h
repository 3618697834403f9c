// The parts of an http(s) address that connection checks compare: read with libcurl's URL parser on the
// desktop (url_parts_curl.cpp) and with the browser's own (url_parts_web.cpp), the parser of whatever
// makes the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::http_detail {

inline constexpr std::size_t kMaxUrlBytes = 8192;

struct UrlParts {
    std::string scheme;  ///< "http" or "https"
    std::string host;    ///< lower case, IPv6 without brackets
    std::uint16_t port = 0;
};

/// The parts of an absolute http:// or https:// address with a host; nothing for anything else.
std::optional<UrlParts> SplitUrl(std::string_view url);

}  // namespace engine::http_detail
