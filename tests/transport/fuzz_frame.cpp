// libFuzzer target for the frame and datagram decoders. Besides not crashing
// or allocating past the caps, whatever decodes must encode back to the very
// same bytes: the decoder accepts exactly one spelling of each frame.
#include "transport/frame.h"

#include <cstdint>
#include <cstring>

using namespace pm::transport::wire;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input as a stream of frames, the way a link reads it.
    std::size_t pos = 0;
    while (size - pos >= kHeaderBytes) {
        std::uint32_t length = 0;
        if (frameLength(data + pos, length) != DecodeError::None)
            break;
        check(length >= 1 && length <= kMaxFrameBody);
        if (size - pos - kHeaderBytes < length)
            break;
        Frame f;
        if (decodeFrame(data + pos + kHeaderBytes, length, f) == DecodeError::None) {
            const auto again = encodeFrame(f);
            check(again.size() == kHeaderBytes + length);
            check(std::memcmp(again.data(), data + pos, again.size()) == 0);
        }
        pos += kHeaderBytes + length;
    }

    // The whole input as one datagram.
    Datagram d;
    if (decodeDatagram(data, size, d) == DecodeError::None) {
        const auto again = encodeDatagram(d);
        check(again.size() == size && std::memcmp(again.data(), data, size) == 0);
    }
    return 0;
}
