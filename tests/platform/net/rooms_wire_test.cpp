// The room client's frame codec against byte-level fixtures of the engine's frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame_fixtures.h"
#include "platform/net/detail/rooms_socket.h"
#include "platform/net/detail/rooms_text.h"
#include "platform/net/detail/rooms_wire.h"

namespace {

using engine::RoomArg;
using engine::RoomTarget;
using namespace engine::roomwire;
using roomtest::FixtureHex;

// Two lower-case digits per byte, no separators, so a whole frame compares as one string with its
// fixture. The three chars of digits are two digits and snprintf's terminating zero.
std::string Hex(const Bytes& bytes) {
    std::string out;
    char digits[3];
    for (auto b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// Reads two digits at a time; empty text gives no bytes, and a lone last digit is dropped because
// the loop needs i + 1 inside the text. A pair that does not start like a number makes std::stoi
// throw, which fails the calling test.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(RoomWire, ClientFramesMatchTheEngine) {
    EXPECT_EQ(
        Hex(EncodeRemoteCall(1, "AskJoinRoom", RoomTarget::MasterClient, {RoomArg{std::string("Bob")}})),
        FixtureHex("rpc text"));
    EXPECT_EQ(Hex(EncodeRemoteCall(1, "SendSyncAvatar", RoomTarget::Others,
                                   {RoomArg{std::vector<std::uint8_t>{0xff, 0xd8, 0xff}}})),
              FixtureHex("rpc bytes"));
    EXPECT_EQ(Hex(EncodeSpawn(1001, "PreSyncServer")), FixtureHex("spawn"));
    EXPECT_EQ(Hex(EncodeClose()), FixtureHex("close"));
    const Bytes value{1, 2, 3};
    EXPECT_EQ(Hex(EncodeState(1001, value)), FixtureHex("state bytes"));
    // Join and leave frames are the code byte alone: 10 and 12 in hex.
    EXPECT_EQ(Hex(EncodeCode(Code::JoinRoom)), "0a");
    EXPECT_EQ(Hex(EncodeCode(Code::LeaveRoom)), "0c");
    EXPECT_EQ(Hex(EncodeCode(Code::Ping)), FixtureHex("ping"));

    // A frame put together by hand: code byte 17 (0x11), the type as a number instead of a string,
    // then one payload byte. ServerFramesParse reads the same fixture back, so both directions
    // rest on one set of bytes.
    Bytes numericType{17};
    WriteNumber(numericType, std::int64_t{1001});
    numericType.push_back(7);
    EXPECT_EQ(Hex(numericType), FixtureHex("numeric type"));
}

TEST(RoomWire, TypeHeaderCodecMatchesTheEngine) {
    struct Case {
        const char* fixture;
        // A plain function pointer is enough since none of the lambdas below captures anything.
        Bytes (*write)();
    };
    const Case cases[] = {
        {"string 40",
         [] {
             Bytes b;
             // 40 characters are past the 31 that fit msgpack's one-byte string header; the 300
             // below are also past the 255 of a one-byte length.
             WriteString(b, std::string(40, 'x'));
             return b;
         }},
        {"string 300",
         [] {
             Bytes b;
             WriteString(b, std::string(300, 'y'));
             return b;
         }},
        {"number -5",
         [] {
             Bytes b;
             WriteNumber(b, std::int64_t{-5});
             return b;
         }},
        {"number -200",
         [] {
             Bytes b;
             WriteNumber(b, std::int64_t{-200});
             return b;
         }},
        {"number 70000",
         [] {
             Bytes b;
             WriteNumber(b, std::int64_t{70000});
             return b;
         }},
        {"number 1.5",
         [] {
             Bytes b;
             // 1.5 is exact as a 32-bit float and 0.1 is not, so the two cover both kinds of
             // fraction.
             WriteNumber(b, 1.5);
             return b;
         }},
        {"number 0.1",
         [] {
             Bytes b;
             WriteNumber(b, 0.1);
             return b;
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(c.write()), FixtureHex(c.fixture)) << c.fixture;

    // Round trips over every width, both signs, and the float forms.
    for (std::int64_t v :
         {0LL, 1LL, 127LL, 128LL, 255LL, 256LL, 65535LL, 65536LL, 4294967295LL, 4294967296LL, -1LL, -32LL,
          -33LL, -128LL, -129LL, -32768LL, -32769LL, -2147483648LL, -2147483649LL}) {
        Bytes b;
        WriteNumber(b, v);
        std::size_t pos = 0;
        const auto back = ReadNumber(b, pos);
        // ASSERT leaves the test here, so an empty result is never dereferenced below.
        ASSERT_TRUE(back) << v;
        EXPECT_EQ(static_cast<std::int64_t>(*back), v);
        // The reader must stop exactly behind the value, or whatever follows it in a frame would
        // be read from the wrong place.
        EXPECT_EQ(pos, b.size());
    }
    // Lengths on both sides of each msgpack header change: 31/32, 255/256 and 65535/65536.
    for (std::size_t n : {0u, 1u, 31u, 32u, 255u, 256u, 65535u, 65536u}) {
        Bytes b;
        const std::string text(n, 'q');
        WriteString(b, text);
        std::size_t pos = 0;
        // The fallback text turns a failed read into a plain mismatch, and keeps it apart from the
        // empty string expected for n = 0.
        EXPECT_EQ(ReadString(b, pos).value_or("<none>"), text);
        EXPECT_EQ(pos, b.size());
    }
}

TEST(RoomWire, ServerFramesParse) {
    const auto join = ParseFrame(FromHex(FixtureHex("join")));
    ASSERT_TRUE(join);
    EXPECT_EQ(join->code, Code::JoinRoom);
    EXPECT_EQ(join->reconnectionToken, "tok123");
    EXPECT_EQ(join->serializerId, "none");

    const auto error = ParseFrame(FromHex(FixtureHex("error")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, Code::Error);
    EXPECT_EQ(error->errorCode, 522);
    EXPECT_EQ(error->errorMessage, "locked");

    // The bytes are kept in a variable because payloadOffset is an index into them.
    const Bytes welcomeBytes = FromHex(FixtureHex("welcome"));
    const auto welcome = ParseFrame(welcomeBytes);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->code, Code::RoomData);
    EXPECT_EQ(std::get<std::string>(welcome->type), "welcome");
    // One code byte, one string header byte and the seven letters of "welcome" put the payload at
    // 9.
    EXPECT_EQ(welcome->payloadOffset, 9u);
    EXPECT_EQ(welcomeBytes[welcome->payloadOffset], 0x97);  // msgpack array of 7

    const Bytes stateBytes = FromHex(FixtureHex("server bytes"));
    const auto state = ParseFrame(stateBytes);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->code, Code::RoomDataBytes);
    EXPECT_EQ(std::get<std::string>(state->type), "s");
    EXPECT_EQ(stateBytes.size() - state->payloadOffset, 5u);

    const auto numeric = ParseFrame(FromHex(FixtureHex("numeric type")));
    ASSERT_TRUE(numeric);
    // std::get throws if the type was parsed as a string, so this checks the kind as well as the
    // value.
    EXPECT_EQ(std::get<std::int64_t>(numeric->type), 1001);

    const auto ping = ParseFrame(FromHex(FixtureHex("ping")));
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->code, Code::Ping);
}

TEST(RoomWire, MalformedFramesAreRejectedNotRead) {
    // Each entry breaks off or lies about a length at a different point. In "0a10414243" the token
    // claims 0x10 = 16 bytes and three follow; in "0a0141" the one-byte token is whole, but the
    // frame ends where the serializer id should start.
    const std::vector<std::string> bad = {
        "",              // empty
        "05",            // unknown code
        "0a",            // join without token length
        "0a10414243",    // token longer than the frame
        "0a0141",        // no serializer id
        "0b",            // error without a code
        "0d",            // data without a type
        "0dd9ff41",      // str8 type longer than the frame
        "0ddbffffffff",  // str32 type of four billion bytes
        "0dcd01",        // uint16 type cut short
        "0dc1",          // a byte that is no number or string
        "11a0",          // empty string type (the engine reads no type from it)
    };
    for (const auto& hex : bad) EXPECT_FALSE(ParseFrame(FromHex(hex))) << hex;
    // The modifier bits of the engine's state frames do not change the code.
    const auto patched = ParseFrame(FromHex("8f0102"));
    ASSERT_TRUE(patched);
    // 0x8f is 0x0f with its top bit set; the parsed code has to come out without that bit.
    EXPECT_EQ(patched->code, Code::RoomStatePatch);
}

TEST(RoomWire, ErrorCodesOutOfRangeAreNotConverted) {
    // An error frame's code is read as a number of any width; only whole-number codes in the int range
    // are kept, everything else becomes 0 (the frame itself still counts as an error).
    const struct {
        const char* hex;
        std::int64_t code;
    } cases[] = {
        {"0bcf3485858585858585", 0},   // uint64 above INT64_MAX (found by fuzzing)
        {"0bcfffffffffffffffff", 0},   // uint64 max
        {"0bcb000000000000f87f", 0},   // NaN
        {"0bcb000000000000f07f", 0},   // +infinity
        {"0bcb000000000000f0ff", 0},   // -infinity
        {"0bcb9c7500883ce4377e", 0},   // 1e300
        {"0bd30000000000000080", 0},   // INT64_MIN, outside the int range
        {"0bce00000080", 0},           // 2^31
        {"0bcdd410a3657272", 4308},    // an ordinary code, with its message
        {"0bd2ffffff7f", 2147483647},  // the largest code kept
        {"0bca0000c03f", 1},           // 1.5 truncated
    };
    for (const auto& c : cases) {
        const auto frame = ParseFrame(FromHex(c.hex));
        ASSERT_TRUE(frame) << c.hex;
        EXPECT_EQ(frame->code, Code::Error) << c.hex;
        EXPECT_EQ(frame->errorCode, c.code) << c.hex;
    }
    EXPECT_EQ(ParseFrame(FromHex("0bcdd410a3657272"))->errorMessage, "err");
}

TEST(RoomWire, TextChecksForWhatGoesOnTheWire) {
    using engine::roomtext::IsCleanText;
    using engine::roomtext::IsIdToken;
    // The second argument is the longest length accepted: 65 letters fail against 64 below.
    // Spaces, also at the ends, and non-ASCII letters pass; empty text and line breaks do not.
    EXPECT_TRUE(IsCleanText("Ann's room", 64));
    EXPECT_TRUE(IsCleanText(" spaced ", 64));
    EXPECT_TRUE(IsCleanText("Комната \xe2\x9c\x93", 64));
    EXPECT_FALSE(IsCleanText("", 64));
    EXPECT_FALSE(IsCleanText(std::string(65, 'a'), 64));
    EXPECT_FALSE(IsCleanText("line\nbreak", 64));
    EXPECT_FALSE(IsCleanText("\xc3", 64));          // cut-off sequence
    // Decoded carelessly these two bytes give 0x2f, a slash, which UTF-8 allows only as a single
    // byte.
    EXPECT_FALSE(IsCleanText("\xc0\xaf", 64));      // overlong form
    EXPECT_FALSE(IsCleanText("\xed\xa0\x80", 64));  // surrogate
    EXPECT_TRUE(IsIdToken("aZ09_-"));
    // Dots, slashes, spaces, '?' and '=' are refused, as they would change the meaning of a path
    // or query the id is put into.
    EXPECT_FALSE(IsIdToken("../etc"));
    EXPECT_FALSE(IsIdToken("a b"));
    EXPECT_FALSE(IsIdToken("a?b=c"));

    using engine::roomsocket::ParseAddress;
    // A port in the address wins over the default in the second argument, which is used only when
    // there is none, as for "host" below. Anything from the slash on is not part of the host.
    EXPECT_EQ(ParseAddress("127.0.0.1:2600", "80").port, "2600");
    EXPECT_EQ(ParseAddress("rooms.example:81/x", "80").host, "rooms.example");
    // The brackets mark where an IPv6 host ends, since its own colons look like port separators;
    // they are stripped from the result.
    EXPECT_EQ(ParseAddress("[::1]:9", "80").host, "::1");
    EXPECT_EQ(ParseAddress("host", "2567").port, "2567");
    // An address that cannot be parsed is reported by an empty host, so callers have to check host
    // before using the result.
    EXPECT_TRUE(ParseAddress("host:99999x", "80").host.empty());
    EXPECT_TRUE(ParseAddress("ho st:1", "80").host.empty());
}

}  // namespace
