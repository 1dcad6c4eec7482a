// Random bytes into the decoder of a program's socket frames: it must refuse them or give a frame
// that writes back to bytes which read as the same frame. Never a crash, never a read past the end.
#include "server/wire/frame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<server::wire::Frame> frame = server::wire::decodeFrame(bytes);
    if (!frame) return 0;
    const std::optional<server::wire::Frame> again = server::wire::decodeFrame(server::wire::encodeFrame(*frame));
    if (!again || again->kind != frame->kind || again->id != frame->id || again->channel != frame->channel ||
        again->bytes != frame->bytes || again->text != frame->text || again->flag != frame->flag)
        std::abort();
    return 0;
}
