// Byte-level fixtures of every frame kind the room client writes or reads, as the room engine of the
// pinned version builds them (engine_frames.js prints the engine's own bytes for the same cases).
// Note the type header's little-endian numbers (1001 = cd e9 03) beside msgpack's big-endian payload
// numbers (1001 = cd 03 e9).
#pragma once

#include <string>
#include <vector>

namespace roomtest {

struct FrameFixture {
    std::string name;
    std::string hex;
};

inline std::string Repeat(const std::string& hexByte, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += hexByte;
    return out;
}

inline const std::vector<FrameFixture>& FrameFixtures() {
    static const std::vector<FrameFixture> fixtures = {
        // client to server
        {"rpc text",
         "0d"
         "a3727063"
         "94"
         "01"
         "ab41736b4a6f696e526f6f6d"
         "00"
         "91"
         "a3426f62"},
        {"rpc bytes",
         "0d"
         "a3727063"
         "94"
         "01"
         "ae53656e6453796e63417661746172"
         "01"
         "91"
         "c403ffd8ff"},
        {"spawn",
         "0d"
         "a5737061776e"
         "92"
         "cd03e9"
         "ad50726553796e63536572766572"},
        {"close",
         "0d"
         "a5636c6f7365"
         "c0"},
        {"state bytes",
         "11"
         "a173"
         "e9030000"
         "010203"},
        {"numeric type",
         "11"
         "cde903"
         "07"},
        // server to client
        {"join",
         "0a"
         "06746f6b313233"
         "046e6f6e65"
         "00"},
        {"error",
         "0b"
         "cd0a02"
         "a66c6f636b6564"},
        {"welcome",
         "0d"
         "a777656c636f6d65"
         "97"
         "a3416e6e"
         "01"
         "01"
         "02"
         "c2"
         "9101"
         "90"},
        {"server bytes",
         "11"
         "a173"
         "e9030000"
         "09"},
        {"ping", "12"},
        // the type-header codec on its own
        {"string 40", "d928" + Repeat("78", 40)},
        {"string 300", "da2c01" + Repeat("79", 300)},
        {"number -5", "fb"},
        {"number -200", "d138ff"},
        {"number 70000", "ce70110100"},
        {"number 1.5", "ca0000c03f"},
        {"number 0.1", "cacdcccc3d"},
    };
    return fixtures;
}

inline std::string FixtureHex(const std::string& name) {
    for (const auto& f : FrameFixtures()) {
        if (f.name == name) return f.hex;
    }
    return {};
}

}  // namespace roomtest
