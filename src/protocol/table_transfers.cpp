// The four table transfers of TKXTDAcomm: block read and write (records
// addressed by block address, first record, count and size) and the
// LZW-compressed whole-block read and write.
#include <algorithm>
#include <vector>

#include "link/Pipe_abstract.h"
#include "protocol/CommKXTDA.h"
#include "protocol/block_codec.h"
#include "protocol/message_codec.h"

namespace pbx {

namespace {

// Frame numbers are 16-bit: no block read reply can hold more frames.
constexpr std::size_t kMaxReplyFrames = 65536;

}  // namespace

bool TKXTDAcomm::CollectReplies(const ByteString& request, std::vector<ByteString>& frames) {
    frames.clear();
    if (!LinkPtr) return false;
    const int window = std::max(AckWindow, 1);
    FrameEnd = std::make_unique<TCircularPChar>(LinkPtr->WritePos());
    SendFramed(ForLink(request));
    int received = 0;
    for (;;) {
        ByteString frame;
        if (!ReceiveNext(frame)) return false;
        if (frames.size() >= kMaxReplyFrames) return false;  // a PBX that never sends its last frame
        frames.push_back(frame);
        const uint16_t number = ReplyNumber(frame);
        const int kind = ReplyKind(frame);
        // A damaged frame raises its ExtractData_read error to the caller.
        received += static_cast<int>(ExtractData_read(frame).Length);
        RaiseTransferProgress(received);
        const bool last = kind == 0 || kind == 3;
        const bool due = (number + 1) % window == 0;
        if (last || due) SendFramed(ForLink(BlockReadAck(number)));
        if (last) return true;
    }
}

bool TKXTDAcomm::ReadBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                           ByteString& data) {
    data.clear();
    RaiseTransferStart(address, recordCount * recordSize);
    const ByteString request =
        BlockReadRequest(address, static_cast<uint16_t>(firstRecord), static_cast<uint16_t>(recordCount),
                         static_cast<uint16_t>(recordSize));
    std::vector<ByteString> frames;
    const bool ok = CollectReplies(request, frames);
    if (ok) data = JoinReplyData(frames);
    RaiseTransferEnd(ok);
    return ok;
}

bool TKXTDAcomm::WriteBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                            const ByteString& data, int chunkSize, bool dataIsPartial) {
    const int total = recordCount * recordSize;
    if (chunkSize == 0) chunkSize = recordSize;
    const int frames = chunkSize > 0 && total > 0 ? (total + chunkSize - 1) / chunkSize : 0;
    const int last = frames - 1;
    RaiseTransferStart(address, last);
    // Nothing to write (or no chunk size to cut it by): fail without sending.
    bool ok = frames > 0;
    const int window = std::max(AckWindow, 1);
    const std::size_t base = dataIsPartial ? 0 : static_cast<std::size_t>(std::max(firstRecord, 0)) *
                                                     static_cast<std::size_t>(std::max(recordSize, 0));
    // A frame never carries more than the records announced: with a whole
    // image and a FirstRecord above 0 the image goes on past them.
    auto frameData = [&](int k) {
        const std::size_t inBlock = static_cast<std::size_t>(k) * static_cast<std::size_t>(chunkSize);
        const std::size_t count = std::min(static_cast<std::size_t>(chunkSize), static_cast<std::size_t>(total) - inBlock);
        const std::size_t from = base + inBlock;
        return from < data.size() ? data.substr(from, count) : ByteString();
    };
    for (int k = 0; ok && k <= last;) {
        const int n = std::min(window, last - k + 1);
        ByteString burst;
        for (int i = k; i < k + n; ++i) {
            const ByteString frame =
                i == 0 ? BlockWriteFirstFrame(address, static_cast<uint16_t>(firstRecord),
                                              static_cast<uint16_t>(recordCount), static_cast<uint16_t>(recordSize),
                                              static_cast<uint16_t>(total), frameData(0))
                       : BlockWriteFurtherFrame(address, static_cast<uint16_t>(i), i == last, frameData(i));
            burst += ForLink(frame);
        }
        ByteString reply;
        if (!Exchange(burst, reply) || !IsBlockWriteAck(reply, static_cast<uint16_t>(k + n - 1))) {
            ok = false;
            break;
        }
        k += n;
        RaiseTransferProgress(k);
    }
    RaiseTransferEnd(ok);
    return ok;
}

bool TKXTDAcomm::RunReadWholeBlock(const ByteString& blockId, ByteString& data) {
    data.clear();
    if (!LinkPtr) return false;
    const int window = std::max(AckWindow, 1);
    FrameEnd = std::make_unique<TCircularPChar>(LinkPtr->WritePos());
    SendFramed(ForLink(WholeBlockReadRequest(blockId)));
    ByteString frame;
    TWholeReadAnswer answer;
    if (!ReceiveNext(frame) || !ParseWholeBlockReadAnswer(frame, answer)) return false;
    LinkPtr->StartTimer();
    RaiseTransferStart(blockId, static_cast<int>(answer.TotalLength));

    int done = 0, inBlock = 0, expected = 0;
    ByteString packed(WholeBlockSize, '\0');
    // Which bytes of the compressed buffer this block's segments have filled.
    std::vector<bool> filled(WholeBlockSize, false);
    std::size_t extent = 0;
    for (;;) {
        TWholeReadSegment segment;
        if (!ReceiveNext(frame) || !ParseWholeBlockReadSegment(frame, segment)) return false;
        if (!LinkPtr) return false;
        LinkPtr->StartTimer();
        ++inBlock;
        const int b = segment.Block, s = segment.Segment;
        if (segment.Last) expected = s + 1;
        const bool blockDone = inBlock == expected;
        const bool allDone = blockDone && b + 1 == answer.Blocks;
        const bool due = (s + 1) % window == 0;

        // Segments sit at s x 120; one that would end beyond the buffer fails the read.
        const std::size_t at = static_cast<std::size_t>(s) * WholeBlockSegmentSize;
        if (at + segment.Data.size() > WholeBlockSize) return false;
        std::copy(segment.Data.begin(), segment.Data.end(), packed.begin() + static_cast<std::ptrdiff_t>(at));
        std::fill(filled.begin() + static_cast<std::ptrdiff_t>(at),
                  filled.begin() + static_cast<std::ptrdiff_t>(at + segment.Data.size()), true);
        extent = std::max(extent, at + segment.Data.size());

        if (blockDone) {
            // Only bytes that were received are decompressed: a gap (a missing
            // or short middle segment) fails the read.
            if (!std::all_of(filled.begin(), filled.begin() + static_cast<std::ptrdiff_t>(extent),
                             [](bool f) { return f; }))
                return false;
            data += DecompressWholeBlock(packed.substr(0, extent));
            ++done;
            if (!allDone && done >= answer.Blocks) return false;  // more blocks than announced
            std::fill(filled.begin(), filled.end(), false);
            extent = 0;
            RaiseTransferProgress(static_cast<int>(data.size()));
        }
        if (blockDone || due) {
            uint32_t value;
            if (allDone) {
                value = 0xFFFFFFFF;
            } else if (blockDone) {
                value = static_cast<uint32_t>(done & 0xFFFF) << 16;
                inBlock = 0;
                expected = 0;
            } else {
                value = static_cast<uint32_t>(b) << 16 | static_cast<uint16_t>(s + 1);
            }
            SendFramed(ForLink(WholeBlockReadAck(value)));
        }
        if (allDone) {
            if (!ReceiveNext(frame) || !IsWholeBlockReadEnd(frame)) return false;
            // The closing frame goes without restarting the time-out.
            if (LinkPtr) LinkPtr->Send(ForLink(WholeBlockReadClosing()));
            return true;
        }
    }
}

bool TKXTDAcomm::ReadWholeBlock(const ByteString& blockId, ByteString& data) {
    bool ok = false;
    try {
        ok = RunReadWholeBlock(blockId, data);
    } catch (...) {
        ok = false;  // e.g. a block that decompresses beyond 16384 bytes
    }
    if (!ok) data.clear();
    RaiseTransferEnd(ok);
    return ok;
}

bool TKXTDAcomm::WriteWholeBlock(const ByteString& blockId, const ByteString& data) {
    const std::size_t blocks = (data.size() + WholeBlockSize - 1) / WholeBlockSize;
    RaiseTransferStart(blockId, static_cast<int>(blocks));
    ByteString reply;
    if (!Exchange(ForLink(WholeBlockWriteRequest(blockId, static_cast<uint32_t>(data.size()),
                                                 static_cast<uint16_t>(blocks))),
                  reply) ||
        !IsWholeBlockWriteAnswer(reply)) {
        RaiseTransferEnd(false);
        return false;
    }
    bool ok = true;
    for (std::size_t b = 0; ok; ++b) {
        ByteString packed;
        try {
            packed = CompressWholeBlock(data.substr(std::min(b * WholeBlockSize, data.size()), WholeBlockSize));
        } catch (...) {
            // The codec's own error (output beyond 16384 bytes, or no input at all) reaches the caller.
            RaiseTransferEnd(false);
            throw;
        }
        const std::size_t c = packed.size();
        const bool lastBlock = (b + 1) * WholeBlockSize >= data.size();
        std::size_t s = 0;
        for (std::size_t from = 0; ok && (from < c || s == 0); from += WholeBlockSegmentSize) {
            const bool more = from + WholeBlockSegmentSize < c;
            const ByteString segment = WholeBlockWriteSegment(static_cast<uint16_t>(b), static_cast<uint16_t>(s), more,
                                                              packed.substr(from, WholeBlockSegmentSize));
            ++s;
            if (!LinkPtr) {
                ok = false;
                break;
            }
            FrameEnd = std::make_unique<TCircularPChar>(LinkPtr->WritePos());
            SendFramed(ForLink(segment));
            // The PBX acknowledges every eighth segment of a block and its last one.
            if (s % 8 == 0 || !more) {
                ByteString ack;
                uint32_t v = 0;
                if (!ReceiveNext(ack) || !ParseWholeBlockWriteAck(ack, v)) {
                    ok = false;
                } else if (more) {
                    ok = (v & 0xFFFF) == (s & 0xFFFF);
                } else {
                    ok = v == (lastBlock ? 0xFFFFFFFFu : static_cast<uint32_t>(b + 1) << 16);
                }
            }
        }
        if (!ok) break;
        RaiseTransferProgress(static_cast<int>(b + 1));
        if (lastBlock) break;
    }
    if (ok) ok = Exchange(ForLink(WholeBlockWriteClosing(static_cast<uint16_t>(blocks))), reply) &&
                 IsWholeBlockWriteFinalAnswer(reply);
    RaiseTransferEnd(ok);
    return ok;
}

}  // namespace pbx
