// libFuzzer target: the room client's frame decoder and its type-header codec, on bytes from the
// room service's WebSocket. The first byte picks what the rest is read as:
//   0: a whole frame (ParseFrame), then the header codec again on what it found;
//   1: type headers one after another (ReadType), each written back and read again to the same value.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "platform/net/detail/rooms_wire.h"

namespace {

using namespace engine::roomwire;

void FuzzFrame(ByteView in) {
    const auto frame = ParseFrame(in);
    if (!frame) return;
    FUZZ_CHECK(frame->payloadOffset <= in.size());
    if (frame->code == Code::Error)
        FUZZ_CHECK(frame->errorCode >= -2147483647 && frame->errorCode <= 2147483647);
    if (frame->code == Code::RoomData || frame->code == Code::RoomDataBytes) {
        FUZZ_CHECK(frame->payloadOffset >= 2);
        // The header of a frame that parsed reads again to the same type.
        std::size_t pos = 1;
        const auto type = ReadType(in, pos);
        FUZZ_CHECK(type && *type == frame->type && pos == frame->payloadOffset);
    }
}

void FuzzTypes(ByteView in) {
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::size_t before = pos;
        const auto type = ReadType(in, pos);
        if (!type) return;
        FUZZ_CHECK(pos > before && pos <= in.size());
        Bytes out;
        if (const auto* text = std::get_if<std::string>(&*type)) {
            // An empty text (str8 of length 0) is read but never written: its fixstr form reads as no type.
            if (text->empty()) continue;
            WriteString(out, *text);
        } else {
            WriteNumber(out, std::get<std::int64_t>(*type));
        }
        std::size_t again = 0;
        const auto back = ReadType(out, again);
        FUZZ_CHECK(back && *back == *type && again == out.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ByteView rest(data + 1, size - 1);
    switch (data[0] % 2) {
        case 0:
            FuzzFrame(rest);
            break;
        default:
            FuzzTypes(rest);
            break;
    }
    return 0;
}
