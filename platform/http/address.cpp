// Numeric addresses, what they reach, the filter for addresses from other players, and the address check
// shared by both clients.
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/http/detail/url_parts.h"
#include "platform/http/http.h"

namespace engine {
namespace {

AddressKind ClassifyV4(const std::uint8_t* b) {
    const auto in = [b](std::uint8_t first, std::uint8_t second, int prefix) {
        const std::uint32_t value =
            (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
        const std::uint32_t net = (std::uint32_t{first} << 24) | (std::uint32_t{second} << 16);
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        return (value & mask) == (net & mask);
    };
    const auto in24 = [b](std::uint8_t x, std::uint8_t y, std::uint8_t z) {
        return b[0] == x && b[1] == y && b[2] == z;
    };
    if (in(0, 0, 8)) return AddressKind::Unspecified;
    if (in(127, 0, 8)) return AddressKind::Loopback;
    if (in(10, 0, 8) || in(172, 16, 12) || in(192, 168, 16) || in(100, 64, 10)) return AddressKind::Private;
    if (in(169, 254, 16)) return AddressKind::LinkLocal;
    if (in(224, 0, 4)) return AddressKind::Multicast;
    if (in(240, 0, 4) || in(198, 18, 15) || in24(192, 0, 0) || in24(192, 0, 2) || in24(198, 51, 100) ||
        in24(203, 0, 113)) {
        return AddressKind::Reserved;
    }
    return AddressKind::Public;
}

bool AllZero(const std::uint8_t* b, std::size_t n) {
    return std::all_of(b, b + n, [](std::uint8_t x) { return x == 0; });
}

AddressKind ClassifyV6(const std::array<std::uint8_t, 16>& b) {
    if (AllZero(b.data(), 15))
        return b[15] == 0   ? AddressKind::Unspecified
               : b[15] == 1 ? AddressKind::Loopback
                            : AddressKind::Reserved;
    // ::ffff:a.b.c.d (mapped), ::a.b.c.d (compatible), 64:ff9b::a.b.c.d (NAT64): the IPv4 address decides.
    const bool mapped = AllZero(b.data(), 10) && b[10] == 0xFF && b[11] == 0xFF;
    const bool compatible = AllZero(b.data(), 12);
    const bool nat64 = b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && AllZero(&b[4], 8);
    if (mapped || compatible || nat64) return ClassifyV4(&b[12]);
    if (b[0] == 0x20 && b[1] == 0x02) return ClassifyV4(&b[2]);  // 6to4 carries an IPv4 address
    if ((b[0] & 0xFE) == 0xFC) return AddressKind::Private;      // unique local fc00::/7
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return AddressKind::LinkLocal;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return AddressKind::Private;  // old site-local fec0::/10
    if (b[0] == 0xFF) return AddressKind::Multicast;
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return AddressKind::Reserved;
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00) return AddressKind::Reserved;  // Teredo
    if ((b[0] & 0xE0) != 0x20) return AddressKind::Reserved;  // outside global unicast 2000::/3
    return AddressKind::Public;
}

}  // namespace

std::string IpAddress::ToString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text)) return {};
    return text;
}

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char copy[INET6_ADDRSTRLEN] = {};
    std::memcpy(copy, text.data(), text.size());
    IpAddress address;
    if (inet_pton(AF_INET, copy, address.bytes.data()) == 1) return address;
    address.v6 = true;
    if (inet_pton(AF_INET6, copy, address.bytes.data()) == 1) return address;
    return std::nullopt;
}

AddressKind ClassifyAddress(const IpAddress& address) {
    return address.v6 ? ClassifyV6(address.bytes) : ClassifyV4(address.bytes.data());
}

std::string_view AddressKindName(AddressKind kind) {
    switch (kind) {
        case AddressKind::Public:
            return "public";
        case AddressKind::Loopback:
            return "loopback";
        case AddressKind::Private:
            return "private";
        case AddressKind::LinkLocal:
            return "link-local";
        case AddressKind::Unspecified:
            return "unspecified";
        case AddressKind::Multicast:
            return "multicast";
        case AddressKind::Reserved:
            return "reserved";
    }
    return "reserved";
}

HostFilter PublicAddressesOnly(const std::vector<std::string>& trustedBaseAddresses) {
    std::vector<http_detail::UrlParts> trusted;
    for (const std::string& base : trustedBaseAddresses) {
        if (auto parts = http_detail::SplitUrl(base)) trusted.push_back(std::move(*parts));
    }
    return [trusted = std::move(trusted)](const HostCheck& check) {
        for (const http_detail::UrlParts& server : trusted) {
            if (server.scheme == check.scheme && server.host == check.host && server.port == check.port)
                return true;
        }
        return ClassifyAddress(check.address) == AddressKind::Public;
    };
}

std::optional<std::string> CheckHttpAddress(std::string_view url) {
    const auto parts = http_detail::SplitUrl(url);
    if (!parts) {
        // Name the scheme when there is one, so that "ftp://..." reads as a refused scheme.
        const std::size_t colon = url.find(':');
        if (colon != std::string_view::npos && colon > 0 && colon <= 16 &&
            std::isalpha(static_cast<unsigned char>(url[0])) &&
            std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
            })) {
            std::string scheme(url.substr(0, colon));
            std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (scheme != "http" && scheme != "https") return "refused scheme \"" + scheme + "\"";
        }
        return std::string("bad address");
    }
    return std::nullopt;
}

}  // namespace engine
