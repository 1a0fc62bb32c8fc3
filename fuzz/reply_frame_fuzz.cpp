// Reply-frame recognition over the receive ring: arbitrary bytes are written
// into a ring from an arbitrary start, then frames are recognised from every
// position, cut out and taken apart by every recogniser of the program.
//
// Input: 2 bytes start index, 1 byte ring size choice, then the received bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/circular_pointer.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"

using namespace pbx;

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const std::size_t kSizes[] = {16, 61, 256, 8192};
    const std::size_t ringSize = kSizes[data[2] % 4];
    const std::size_t start = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % ringSize;
    std::vector<uint8_t> storage(ringSize, 0xA5);
    TCircularPChar write(storage.data(), ringSize);
    write.SetIndex(start);
    TCircularPChar begin = write;
    // More bytes than the ring holds overwrite the oldest, as on the link.
    for (std::size_t i = 3; i < size; ++i) write.PutChar(data[i]);
    if (size - 3 >= ringSize) {
        // A full ring reads as empty; the oldest byte that can still be told apart is one on.
        begin = write;
        begin.Increment();
    }

    TCircularPChar p = begin;
    std::size_t guard = 0;
    while (p.DistanceTo(write) > 0 && guard++ < ringSize) {
        const std::size_t stored = p.DistanceTo(write);
        const std::size_t length = FrameLengthAt(p, write);
        if (length == 0) {
            p.Increment();
            continue;
        }
        Check(length >= 5 && length <= 260 && length <= stored);
        TCircularPChar end = p;
        end.Advance(static_cast<std::ptrdiff_t>(length));
        const ByteString frame = p.TextTo(end);
        Check(frame.size() == length);
        Check(IsWholeFrame(frame));

        try {
            const TReplyData d = ExtractData_read(frame);
            Check(d.Start + d.Length + 1 == frame.size());
            Check(ExtractReplyData(frame).size() == d.Length);
            Check(ReplyKind(frame) >= 0 && ReplyKind(frame) <= 3);
        } catch (const EExtractDataRead&) {
        }
        (void)ReplyNumber(frame);
        (void)FirmwareTextOf(frame);
        (void)IsLoginRefused(frame);
        (void)IsBlockWriteAck(frame, 0);
        TWholeReadAnswer answer;
        (void)ParseWholeBlockReadAnswer(frame, answer);
        TWholeReadSegment segment;
        if (ParseWholeBlockReadSegment(frame, segment)) Check(segment.Data.size() <= WholeBlockSegmentSize);
        uint32_t value = 0;
        (void)ParseWholeBlockWriteAck(frame, value);
        TBlockWriteFrame write_frame;
        (void)ParseBlockWriteFrame(frame, write_frame);
        TBlockReadRequest request;
        (void)ParseBlockReadRequest(frame, request);
        TWholeBlockWriteSegment ws;
        (void)ParseWholeBlockWriteSegment(frame, ws);
        ByteString pw;
        (void)ParseLoginFrame(frame, pw);
        p = end;
    }
    return 0;
}
