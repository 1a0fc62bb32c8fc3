// The four table transfers of TKXTDAcomm: block read and write (records
// addressed by block address, first record, count and size) and the
// LZW-compressed whole-block read and write.
#include <algorithm>
#include <vector>

#include "link/Pipe_abstract.h"
#include "protocol/CommKXTDA.h"
#include "protocol/block_codec.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"

namespace pbx {

namespace {

// The codec's tables serve every block of one whole-block transfer and are
// given back when it ends, however it ends.
struct TCodecRelease {
    TCodecRelease() = default;
    TCodecRelease(const TCodecRelease&) = delete;
    TCodecRelease& operator=(const TCodecRelease&) = delete;
    ~TCodecRelease() { ReleaseBlockCodec(); }
};

// Frame numbers are 16-bit: no block read reply can hold more frames.
constexpr std::size_t kMaxReplyFrames = 65536;
// The most data bytes one reply frame can carry (its length byte).
constexpr uint64_t kMaxFrameData = 255;
// The most bytes one block read or write can announce (a 16-bit total).
constexpr uint64_t kMaxBlockBytes = 0xFFFF;

// A byte count for the transfer events, which count in int.
int EventCount(uint64_t n) { return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n); }

}  // namespace

TKXTDAcomm::TReadResult TKXTDAcomm::CollectReplies(const ByteString& request, std::vector<ByteString>& frames,
                                                   uint64_t expectedBytes, bool repeated) {
    frames.clear();
    if (!LinkPtr) return TReadResult::Failed;
    // A PBX that goes on sending frames is stopped once it has sent more than
    // the records asked for plus one frame, not after 65536 frames (16 MB:
    // hours on a serial line).
    const uint64_t limit = expectedBytes + kMaxFrameData;
    const int window = std::max(AckWindow, 1);
    FrameEnd = std::make_unique<TCircularPChar>(LinkPtr->WritePos());
    SendFramed(ForLink(request));
    uint64_t received = 0;
    for (;;) {
        ByteString frame;
        const TReadResult got = ReceiveReply(frame);
        if (got != TReadResult::Done) return got;
        if (frames.size() >= kMaxReplyFrames) {  // a PBX that never sends its last frame
            NoteFailure("the PBX sent more than " + std::to_string(kMaxReplyFrames) + " reply frames");
            return TReadResult::Failed;
        }
        const uint16_t number = ReplyNumber(frame);
        const int kind = ReplyKind(frame);
        // A reply begins with a single or a first frame: a middle or last one
        // before it is what was left of the reply abandoned for the repeat.
        if (repeated && frames.empty() && (kind == 2 || kind == 3)) continue;
        // The frames of a reply are numbered one after the other: a gap is a
        // frame lost on the line, and its records would be missing.
        if (!frames.empty() && kind != 0 && number != static_cast<uint16_t>(ReplyNumber(frames.front()) + frames.size())) {
            Damage = "reply frame " + std::to_string(number) + " where frame " +
                     std::to_string(static_cast<uint16_t>(ReplyNumber(frames.front()) + frames.size())) + " was due";
            return TReadResult::Damaged;
        }
        frames.push_back(frame);
        // A damaged frame raises its ExtractData_read error to the caller.
        received += ExtractData_read(frame).Length;
        if (received > limit) {
            NoteFailure("the PBX sent " + std::to_string(received) + " bytes and goes on, " +
                        std::to_string(expectedBytes) + " were asked for");
            return TReadResult::Failed;
        }
        RaiseTransferProgress(EventCount(received));
        RaiseTransferData(static_cast<int64_t>(std::min(received, expectedBytes)), static_cast<int64_t>(expectedBytes));
        const bool last = kind == 0 || kind == 3;
        const bool due = (number + 1) % window == 0;
        if (last || due) SendFramed(ForLink(BlockReadAck(number)));
        if (last) return TReadResult::Done;
    }
}

bool TKXTDAcomm::ReadBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                           ByteString& data) {
    data.clear();
    // The wire carries the low 16 bits of each number; the product is counted wide.
    const uint16_t count = static_cast<uint16_t>(recordCount), size = static_cast<uint16_t>(recordSize);
    const uint64_t expected = uint64_t{count} * size;
    BeginTransfer();
    RaiseTransferStart(address, EventCount(expected));
    if (StopHere()) {
        RaiseTransferEnd(false);
        return false;
    }
    const ByteString request = BlockReadRequest(address, static_cast<uint16_t>(firstRecord), count, size);
    std::vector<ByteString> frames;
    const bool ok = RepeatWhileDamaged(address, [&](bool repeated) {
                        if (repeated) {  // the bar starts again with the repeated request
                            RaiseTransferProgress(0);
                            RaiseTransferData(0, static_cast<int64_t>(expected));
                        }
                        return CollectReplies(request, frames, expected, repeated);
                    }) == TReadResult::Done;
    if (ok) data = JoinReplyData(frames);
    RaiseTransferEnd(ok);
    return ok;
}

bool TKXTDAcomm::WriteBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                            const ByteString& data, int chunkSize, bool dataIsPartial) {
    const uint64_t wide = recordCount > 0 && recordSize > 0 ? uint64_t(recordCount) * uint64_t(recordSize) : 0;
    if (chunkSize == 0) chunkSize = recordSize;
    // The first frame announces the total in 16 bits: a larger write cannot be told to the PBX.
    const int total = wide > kMaxBlockBytes ? 0 : static_cast<int>(wide);
    const int frames = chunkSize > 0 && total > 0 ? (total + chunkSize - 1) / chunkSize : 0;
    const int last = frames - 1;
    BeginTransfer();
    RaiseTransferStart(address, last);
    if (StopHere()) {
        RaiseTransferEnd(false);
        return false;
    }
    // Nothing to write (or no chunk size to cut it by): fail without sending.
    bool ok = frames > 0;
    if (!ok)
        NoteFailure(wide > kMaxBlockBytes ? "a block write moves at most 65535 bytes, " + std::to_string(wide) +
                                                " were given"
                                          : "nothing to write to block " + BlockIdText(address));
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
        ByteString burst, first;
        for (int i = k; i < k + n; ++i) {
            const ByteString frame =
                i == 0 ? BlockWriteFirstFrame(address, static_cast<uint16_t>(firstRecord),
                                              static_cast<uint16_t>(recordCount), static_cast<uint16_t>(recordSize),
                                              static_cast<uint16_t>(total), frameData(0))
                       : BlockWriteFurtherFrame(address, static_cast<uint16_t>(i), i == last, frameData(i));
            if (i == k) first = frame;
            burst += ForLink(frame);
        }
        ByteString reply;
        if (!Exchange(burst, reply, [&](const ByteString& f) { return ReplyAnswers(first, f); }) ||
            !IsBlockWriteAck(reply, static_cast<uint16_t>(k + n - 1))) {
            if (IsBlockWriteRefusal(reply))
                NoteFailure("the PBX refused the write of block " + BlockIdText(address) + " (frames " +
                            std::to_string(k) + " to " + std::to_string(k + n - 1) + ")");
            else if (!reply.empty() && IsWholeFrame(reply))
                NoteFailure("wrong acknowledgement: " + HexDump(reply) + " where frame " + std::to_string(k + n - 1) +
                            " was to be acknowledged");
            PartlyWritten = address;
            ok = false;
            break;
        }
        k += n;
        RaiseTransferProgress(k);
        RaiseTransferData(std::min<int64_t>(int64_t{k} * chunkSize, total), total);
    }
    RaiseTransferEnd(ok);
    return ok;
}

TKXTDAcomm::TReadResult TKXTDAcomm::RunReadWholeBlock(const ByteString& blockId, ByteString& data, bool repeated,
                                                      bool& started) {
    constexpr TReadResult kFailed = TReadResult::Failed;
    data.clear();
    if (!LinkPtr) return kFailed;
    const int window = std::max(AckWindow, 1);
    FrameEnd = std::make_unique<TCircularPChar>(LinkPtr->WritePos());
    SendFramed(ForLink(WholeBlockReadRequest(blockId)));
    ByteString frame;
    TWholeReadAnswer answer;
    for (;;) {
        const TReadResult got = ReceiveReply(frame);
        if (got != TReadResult::Done) return got;
        // Segments or the end of the reply abandoned for the repeat come before the answer.
        if (repeated && (FrameCommand(frame) == 0x33 || IsWholeBlockReadEnd(frame))) continue;
        break;
    }
    if (!ParseWholeBlockReadAnswer(frame, answer)) {
        NoteFailure("the PBX refused the read of block " + BlockIdText(blockId));
        return kFailed;
    }
    LinkPtr->StartTimer();
    if (!started) RaiseTransferStart(blockId, static_cast<int>(answer.TotalLength));
    started = true;
    if (repeated) {  // the bar starts again with the repeated request
        RaiseTransferProgress(0);
        RaiseTransferData(0, static_cast<int64_t>(answer.TotalLength));
    }

    int done = 0, inBlock = 0, expected = 0;
    ByteString packed(WholeBlockSize, '\0');
    // Which bytes of the compressed buffer this block's segments have filled.
    std::vector<bool> filled(WholeBlockSize, false);
    std::size_t extent = 0;
    for (;;) {
        TWholeReadSegment segment;
        const TReadResult got = ReceiveReply(frame);
        if (got != TReadResult::Done) return got;
        if (!ParseWholeBlockReadSegment(frame, segment)) {
            NoteFailure("unexpected reply " + HexDump(frame.substr(0, 12)) + " where a segment was due");
            return kFailed;
        }
        if (!LinkPtr) return kFailed;
        LinkPtr->StartTimer();
        ++inBlock;
        const int b = segment.Block, s = segment.Segment;
        if (segment.Last) expected = s + 1;
        const bool blockDone = inBlock == expected;
        const bool allDone = blockDone && b + 1 == answer.Blocks;
        const bool due = (s + 1) % window == 0;

        // Segments sit at s x 120; one that would end beyond the buffer fails the read.
        const std::size_t at = static_cast<std::size_t>(s) * WholeBlockSegmentSize;
        if (at + segment.Data.size() > WholeBlockSize) return kFailed;
        std::copy(segment.Data.begin(), segment.Data.end(), packed.begin() + static_cast<std::ptrdiff_t>(at));
        std::fill(filled.begin() + static_cast<std::ptrdiff_t>(at),
                  filled.begin() + static_cast<std::ptrdiff_t>(at + segment.Data.size()), true);
        extent = std::max(extent, at + segment.Data.size());

        if (blockDone) {
            // Only bytes that were received are decompressed: a gap (a missing
            // or short middle segment) fails the read.
            if (!std::all_of(filled.begin(), filled.begin() + static_cast<std::ptrdiff_t>(extent),
                             [](bool f) { return f; }))
                return kFailed;
            data += DecompressWholeBlock(packed.substr(0, extent));
            ++done;
            if (!allDone && done >= answer.Blocks) return kFailed;  // more blocks than announced
            std::fill(filled.begin(), filled.end(), false);
            extent = 0;
            RaiseTransferProgress(static_cast<int>(data.size()));
            RaiseTransferData(static_cast<int64_t>(data.size()), static_cast<int64_t>(answer.TotalLength));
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
            const TReadResult got = ReceiveReply(frame);
            if (got != TReadResult::Done) return got;
            if (!IsWholeBlockReadEnd(frame)) return kFailed;
            // The closing frame goes without restarting the time-out.
            if (LinkPtr) LinkPtr->Send(ForLink(WholeBlockReadClosing()));
            return TReadResult::Done;
        }
    }
}

bool TKXTDAcomm::ReadWholeBlock(const ByteString& blockId, ByteString& data) {
    const TCodecRelease release;
    BeginTransfer();
    if (StopHere()) {
        data.clear();
        RaiseTransferStart(blockId, 0);
        RaiseTransferEnd(false);
        return false;
    }
    bool ok = false;
    bool started = false;
    try {
        ok = RepeatWhileDamaged(blockId, [&](bool repeated) {
                 return RunReadWholeBlock(blockId, data, repeated, started);
             }) == TReadResult::Done;
    } catch (...) {
        ok = false;  // e.g. a block that decompresses beyond 16384 bytes
    }
    if (!ok) data.clear();
    // Grown block by block: it keeps only what it holds.
    data.shrink_to_fit();
    RaiseTransferEnd(ok);
    return ok;
}

bool TKXTDAcomm::WriteWholeBlock(const ByteString& blockId, const ByteString& data) {
    const TCodecRelease release;
    const std::size_t blocks = (data.size() + WholeBlockSize - 1) / WholeBlockSize;
    BeginTransfer();
    RaiseTransferStart(blockId, static_cast<int>(blocks));
    if (StopHere()) {
        RaiseTransferEnd(false);
        return false;
    }
    ByteString reply;
    const ByteString request =
        WholeBlockWriteRequest(blockId, static_cast<uint32_t>(data.size()), static_cast<uint16_t>(blocks));
    const auto answersRequest = [&](const ByteString& f) { return ReplyAnswers(request, f); };
    if (!Exchange(ForLink(request), reply, answersRequest) || !IsWholeBlockWriteAnswer(reply)) {
        if (IsWholeFrame(reply)) NoteFailure("the PBX refused the write of block " + BlockIdText(blockId));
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
                if (!ReceiveNext(ack)) {
                    ok = false;
                } else if (!ParseWholeBlockWriteAck(ack, v)) {
                    NoteFailure("unexpected reply " + HexDump(ack.substr(0, 12)) + " where a segment acknowledgement was due");
                    ok = false;
                } else if (more) {
                    ok = (v & 0xFFFF) == (s & 0xFFFF);
                } else {
                    ok = v == (lastBlock ? 0xFFFFFFFFu : static_cast<uint32_t>(b + 1) << 16);
                }
                if (!ok && ParseWholeBlockWriteAck(ack, v))
                    NoteFailure("wrong acknowledgement " + HexDump(ack.substr(6, 4)) + " of block " + std::to_string(b) +
                                ", segment " + std::to_string(s - 1));
            }
        }
        if (!ok) break;
        RaiseTransferProgress(static_cast<int>(b + 1));
        RaiseTransferData(static_cast<int64_t>(std::min((b + 1) * WholeBlockSize, data.size())),
                          static_cast<int64_t>(data.size()));
        if (lastBlock) break;
    }
    if (ok) {
        const ByteString closing = WholeBlockWriteClosing(static_cast<uint16_t>(blocks));
        ok = Exchange(ForLink(closing), reply, [&](const ByteString& f) { return ReplyAnswers(closing, f); });
        if (ok && !IsWholeBlockWriteFinalAnswer(reply)) {
            NoteFailure("the PBX refused to store block " + BlockIdText(blockId) + " at the end of the write");
            ok = false;
        }
    }
    if (!ok) PartlyWritten = blockId;
    RaiseTransferEnd(ok);
    return ok;
}

}  // namespace pbx
