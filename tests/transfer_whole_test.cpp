// Whole-block read and write (LZW-compressed 16384-byte blocks in 120-byte
// segments) against a scripted PBX that codes and decodes with the same codec.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "protocol/CommKXTDA.h"
#include "protocol/LZW_unix_compress.h"
#include "protocol/block_codec.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "support/fake_link.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Framing;
using test::Hex;
using test::TFakeLink;

const ByteString kBlockId = Hex("00 00 01 2C");

// Table-like data: runs of structure with some noise, so blocks compress to
// several segments but well below 16384 bytes.
ByteString TableImage(std::size_t n, uint32_t seed = 1) {
    ByteString s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so a given seed yields the same image on every
        // run and a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        // Rows of 68 bytes: 20 of 0xFF, 20 pseudo-random digits, then 28 holding the row number's
        // low byte. Byte 100 is column 32 of row 1, a digit; byte 110 is column 42, the value 1.
        s[i] = static_cast<char>(i % 68 < 20 ? 0xFF : (i % 68 < 40 ? (seed >> 16) % 10 + '0' : (i / 68) & 0xFF));
    }
    return s;
}

// Takes the top byte of each generator state, with no structure for LZW to exploit. The tests
// below rely on that: 300 bytes must still fill three segments, and 16384 bytes must overflow the
// codec's output.
ByteString Noise(std::size_t n, uint32_t seed = 7) {
    ByteString s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// Records the transfer callbacks of one comm. The lambdas hold this object's address, so it must
// not be copied, moved or destroyed while a transfer can still fire them. Progress is kept apart
// from log, which then shows just the order of start and end.
struct Events {
    std::vector<std::string> log;
    std::vector<int> progress;
    int total = -1;
    void Attach(TKXTDAcomm& comm) {
        comm.OnTransferStart = [this](TKXTDAcomm&, const ByteString&, int t) {
            // The unit depends on the direction: a read announces bytes (40000 below), a write
            // announces blocks (2 below). It stays -1 if no start event came.
            total = t;
            log.push_back("start");
        };
        comm.OnTransferProgress = [this](TKXTDAcomm&, int d) { progress.push_back(d); };
        comm.OnTransferEnd = [this](TKXTDAcomm&, bool ok) { log.push_back(ok ? "end ok" : "end failed"); };
    }
};

// Whole-block read PBX: sends the segments of each block until an
// acknowledgement is due, then continues where the acknowledgement says.
struct ReadPbx {
    std::vector<std::vector<ByteString>> blocks;  // the segment data of every block
    uint32_t total = 0;
    // Segments sent between acknowledgements. It is used as a divisor, so it must not be zero.
    int window = 8;
    std::vector<uint32_t> acks;
    bool closed = false;
    // The next segment to send. SendSome advances s but never b; after a block's last segment s
    // equals the block's segment count, and the acknowledgement has to move both before SendSome
    // may run again.
    std::size_t b = 0, s = 0;
    // Lets a test damage a segment before it goes out.
    std::function<ByteString(std::size_t b, std::size_t s, const ByteString& frame)> Tamper;

    // Each 16384-byte slice is compressed on its own, so blocks unpack independently. 40000 bytes
    // give slices of 16384, 16384 and 7232, since substr clamps the last one. total counts
    // uncompressed bytes.
    explicit ReadPbx(const ByteString& image) : total(static_cast<uint32_t>(image.size())) {
        for (std::size_t at = 0; at < image.size(); at += WholeBlockSize) {
            const ByteString packed = CompressWholeBlock(image.substr(at, WholeBlockSize));
            std::vector<ByteString> segs;
            for (std::size_t from = 0; from < packed.size(); from += WholeBlockSegmentSize)
                segs.push_back(packed.substr(from, WholeBlockSegmentSize));
            blocks.push_back(segs);
        }
    }
    void SendSome(TFakeLink& link) {
        while (b < blocks.size()) {
            const bool last = s + 1 == blocks[b].size();
            ByteString frame = BuildWholeBlockReadSegment(static_cast<uint16_t>(b), static_cast<uint16_t>(s), last,
                                                          blocks[b][s]);
            // The hook gets the finished frame and may replace it entirely. The position still
            // moves on as if the original had gone out.
            if (Tamper) frame = Tamper(b, s, frame);
            link.Reply(frame);
            ++s;
            // Tested after the increment: with a window of 8, sending segment 7 makes s 8 and
            // stops. A block's last segment stops the sending even in mid-window.
            if (last || s % window == 0) return;
        }
    }
    TFakeLink::Script Script() {
        return [this](TFakeLink& link, const ByteString& frame) {
            ByteString id;
            uint32_t v;
            if (ParseWholeBlockReadRequest(frame, id)) {
                // The first window follows the answer at once, without waiting for an
                // acknowledgement.
                link.Reply(BuildWholeBlockReadAnswer(static_cast<uint16_t>(blocks.size()), total));
                SendSome(link);
            } else if (ParseWholeBlockReadAck(frame, v)) {
                acks.push_back(v);
                // All ones means that the whole image has arrived. It is not a position, so it
                // must be caught before the value is split below.
                if (v == 0xFFFFFFFF) {
                    link.Reply(BuildWholeBlockReadEnd());
                    return;
                }
                // The high half is the block and the low half the next segment wanted: 0x00010008
                // continues at segment 8 of block 1.
                b = v >> 16;
                s = v & 0xFFFF;
                SendSome(link);
            } else if (IsWholeBlockReadClosing(frame)) {
                closed = true;
            }
        };
    }
    // The acknowledgements the program must send for these blocks.
    std::vector<uint32_t> ExpectedAcks() const {
        // The end of a block takes precedence over the window, so a block of exactly 8 segments
        // yields one acknowledgement, not two. With window 8, a first block of 11 segments
        // followed by another gives 0x00000008, then 0x00010000.
        std::vector<uint32_t> out;
        for (std::size_t bb = 0; bb < blocks.size(); ++bb)
            for (std::size_t ss = 0; ss < blocks[bb].size(); ++ss) {
                if (ss + 1 == blocks[bb].size())
                    out.push_back(bb + 1 == blocks.size() ? 0xFFFFFFFF : static_cast<uint32_t>(bb + 1) << 16);
                else if ((ss + 1) % window == 0)
                    out.push_back(static_cast<uint32_t>(bb) << 16 | static_cast<uint32_t>(ss + 1));
            }
        return out;
    }
};

TEST(WholeBlockRead, SeveralBlocksOnEachLink) {
    struct { Framing framing; int window; } cases[] = {{Framing::Tcp, 8}, {Framing::Serial, 8}, {Framing::Usb, 1}};
    const ByteString image = TableImage(40000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        // A new PBX for each case, because the send position and the recorded acknowledgements
        // carry over from one transfer to the next.
        ReadPbx pbx(image);
        pbx.window = c.window;
        ASSERT_EQ(pbx.blocks.size(), 3u);
        ASSERT_GT(pbx.blocks[0].size(), 8u);  // acknowledgements inside a block too
        TKXTDAcomm comm;
        auto& link = test::InstallLink(comm, c.framing, pbx.Script());
        Events ev;
        ev.Attach(comm);
        ByteString data;
        ASSERT_TRUE(comm.ReadWholeBlock(kBlockId, data));
        EXPECT_EQ(data, image);
        EXPECT_EQ(ev.total, 40000);
        // Progress is cumulative and reported per block: 16384, then 32768, then the remaining
        // 7232 bytes make 40000.
        EXPECT_EQ(ev.progress, (std::vector<int>{16384, 32768, 40000}));
        EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end ok"}));
        // The script sends nothing back for the closing frame, so the read's return does not show
        // that it was handled. Flush before looking at the PBX's records.
        link.Flush();
        EXPECT_EQ(pbx.acks, pbx.ExpectedAcks());
        EXPECT_TRUE(pbx.closed);
    }
}

TEST(WholeBlockRead, ThreeSegmentBlockIsAcknowledgedWhenComplete) {
    // Noise does not compress: 300 bytes make three segments.
    const ByteString image = Noise(300);
    ReadPbx pbx(image);
    ASSERT_EQ(pbx.blocks[0].size(), 3u);
    TKXTDAcomm comm;
    test::InstallLink(comm, Framing::Tcp, pbx.Script());
    ByteString data;
    ASSERT_TRUE(comm.ReadWholeBlock(kBlockId, data));
    EXPECT_EQ(data, image);
    // Three segments never fill the window of 8, so the single acknowledgement is the final one,
    // sent because the last segment arrived.
    EXPECT_EQ(pbx.acks, std::vector<uint32_t>{0xFFFFFFFF});
}

TEST(WholeBlockRead, DamagedConversationsFail) {
    const ByteString image = TableImage(20000);
    struct Case {
        const char* name;
        std::function<ByteString(std::size_t, std::size_t, const ByteString&)> tamper;
    };
    const Case cases[] = {
        // A short middle segment leaves a gap at s x 120: nothing unreceived is decompressed.
        {"gap", [](std::size_t, std::size_t s, const ByteString& f) {
             if (s != 1) return f;
             TWholeReadSegment seg;
             ParseWholeBlockReadSegment(f, seg);
             // Block, number and last flag stay valid and just the length is wrong. The data fills
             // bytes 120 to 219 while segment 2 starts at 240, so bytes 220 to 239 never arrive.
             return BuildWholeBlockReadSegment(seg.Block, seg.Segment, seg.Last, seg.Data.substr(0, 100));
         }},
        // A segment number whose data would lie beyond the 16384-byte buffer.
        {"beyond the buffer", [](std::size_t, std::size_t s, const ByteString& f) {
             if (s != 2) return f;
             // 137 x 120 = 16440. Segment 136 would start at 16320, so 137 is the first number
             // whose start already lies outside the buffer.
             return BuildWholeBlockReadSegment(0, 137, false, ByteString(120, 'x'));
         }},
        {"wrong command", [](std::size_t, std::size_t s, const ByteString& f) {
             // A well-formed frame of another kind, so the command has to be checked and not just
             // the framing.
             return s == 1 ? BuildWholeBlockReadEnd() : f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadPbx pbx(image);
        pbx.Tamper = c.tamper;
        TKXTDAcomm comm;
        test::InstallLink(comm, Framing::Usb, pbx.Script(), 150);
        Events ev;
        ev.Attach(comm);
        ByteString data;
        EXPECT_FALSE(comm.ReadWholeBlock(kBlockId, data));
        // Segment 0 arrived intact in all three cases, yet the caller must get no partial data.
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(ev.log.back(), "end failed");
    }
}

TEST(WholeBlockRead, BlockDecompressingBeyond16384BytesFails) {
    // One block's stream that unpacks to 20000 bytes (the PBX's blocks hold 16384).
    TLZWbuffer codec(15);
    const ByteString big(20000, 'a');
    ByteString packed(20000, '\0');
    std::size_t n = 0;
    // The codec writes into packed, which therefore has its full size beforehand; n receives the
    // length actually used and packed is cut to it.
    codec.CompressBuffer(reinterpret_cast<const uint8_t*>(big.data()), big.size(), n, packed.size(),
                         reinterpret_cast<uint8_t*>(packed.data()));
    packed.resize(n);
    // The script below sends all segments at once and ignores acknowledgements, so the stream must
    // not need a second window.
    ASSERT_LE(n, 8 * WholeBlockSegmentSize);  // one window of segments
    TKXTDAcomm comm;
    test::InstallLink(comm, Framing::Tcp, [&](TFakeLink& link, const ByteString& frame) {
        if (FrameCommand(frame) != 0x31) return;
        // The announced total matches the stream, which leaves the block size as the one limit
        // exceeded.
        link.Reply(BuildWholeBlockReadAnswer(1, 20000));
        for (std::size_t from = 0, s = 0; from < packed.size(); from += WholeBlockSegmentSize, ++s)
            link.Reply(BuildWholeBlockReadSegment(0, static_cast<uint16_t>(s), from + WholeBlockSegmentSize >= packed.size(),
                                                  packed.substr(from, WholeBlockSegmentSize)));
    });
    Events ev;
    ev.Attach(comm);
    ByteString data;
    EXPECT_FALSE(comm.ReadWholeBlock(kBlockId, data));  // no exception escapes
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end failed"}));
}

TEST(WholeBlockRead, WrongAnswerFailsBeforeTheStartEvent) {
    TKXTDAcomm comm;
    test::InstallLink(comm, Framing::Tcp, [](TFakeLink& link, const ByteString&) {
        link.Reply(BuildWholeBlockWriteAnswer());
    });
    Events ev;
    ev.Attach(comm);
    ByteString data;
    EXPECT_FALSE(comm.ReadWholeBlock(kBlockId, data));
    // A rejected answer still produces the end event, so a listener must cope with an end that had
    // no start.
    EXPECT_EQ(ev.log, std::vector<std::string>{"end failed"});
}

// Whole-block write PBX: accepts the request, acknowledges every eighth segment
// and each block's last one, and decodes what it receives.
struct WritePbx {
    bool accept = true;
    TWholeBlockWriteRequest request;
    // Data is appended in order of arrival without checking segment numbers; segments sent out of
    // order would show up as a wrong image after unpacking.
    std::map<int, ByteString> packed;  // per block
    std::vector<uint32_t> acks;
    uint16_t closingBlocks = 0;
    TFakeLink::Script Script() {
        return [this](TFakeLink& link, const ByteString& frame) {
            TWholeBlockWriteSegment seg;
            if (ParseWholeBlockWriteRequest(frame, request)) {
                // A refusal is the final answer sent in place of the write answer.
                link.Reply(accept ? BuildWholeBlockWriteAnswer() : BuildWholeBlockWriteFinalAnswer());
            } else if (ParseWholeBlockWriteSegment(frame, seg)) {
                packed[seg.Block] += seg.Data;
                uint32_t v = 0;
                // Needs the block count from the stored request. With two blocks, the last segment
                // of block 0 gives 0x00010000 and that of block 1 gives 0xFFFFFFFF.
                if (!seg.More) v = seg.Block + 1 == request.Blocks ? 0xFFFFFFFF : static_cast<uint32_t>(seg.Block + 1) << 16;
                else if ((seg.Segment + 1) % 8 == 0) v = static_cast<uint32_t>(seg.Block) << 16 | (seg.Segment + 1u);
                else return;
                acks.push_back(v);
                link.Reply(BuildWholeBlockWriteAck(v));
            } else if (ParseWholeBlockWriteClosing(frame, closingBlocks)) {
                link.Reply(BuildWholeBlockWriteFinalAnswer());
            }
        };
    }
    // Looking up a block that never arrived inserts an empty entry in the map, which is why this
    // cannot be const.
    ByteString Block(int b) { return DecompressWholeBlock(packed[b]); }
};

TEST(WholeBlockWrite, TwentyThousandBytesInTwoBlocks) {
    for (Framing framing : {Framing::Tcp, Framing::Usb}) {  // the 8-segment period holds on USB too
        SCOPED_TRACE(static_cast<int>(framing));
        const ByteString image = TableImage(20000, 3);
        WritePbx pbx;
        TKXTDAcomm comm;
        test::InstallLink(comm, framing, pbx.Script());
        Events ev;
        ev.Attach(comm);
        ASSERT_TRUE(comm.WriteWholeBlock(kBlockId, image));
        // A write counts blocks, in the total as in the progress, where a read counts bytes.
        EXPECT_EQ(ev.total, 2);
        EXPECT_EQ(ev.progress, (std::vector<int>{1, 2}));
        EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end ok"}));
        EXPECT_EQ(pbx.request.BlockId, kBlockId);
        EXPECT_EQ(pbx.request.ImageLength, 20000u);
        EXPECT_EQ(pbx.request.Blocks, 2);
        EXPECT_EQ(pbx.closingBlocks, 2);
        EXPECT_EQ(pbx.Block(0), image.substr(0, 16384));
        EXPECT_EQ(pbx.Block(1).size(), 3616u);
        EXPECT_EQ(pbx.Block(1), image.substr(16384));
        ASSERT_GT(pbx.packed[0].size(), 8 * WholeBlockSegmentSize);  // segment acknowledgements happened
        EXPECT_EQ(pbx.acks.back(), 0xFFFFFFFFu);
    }
}

TEST(WholeBlockWrite, RefusedRequestSendsNothingMore) {
    WritePbx pbx;
    pbx.accept = false;
    TKXTDAcomm comm;
    auto& link = test::InstallLink(comm, Framing::Tcp, pbx.Script());
    Events ev;
    ev.Attach(comm);
    EXPECT_FALSE(comm.WriteWholeBlock(kBlockId, TableImage(1000)));
    // Unlike a read, a write fires its start event before the PBX has answered, so a refusal logs
    // both events.
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end failed"}));
    EXPECT_EQ(link.Frames().size(), 1u);
}

TEST(WholeBlockWrite, WrongAcknowledgementFails) {
    TKXTDAcomm comm;
    test::InstallLink(comm, Framing::Tcp, [](TFakeLink& link, const ByteString& frame) {
        if (FrameCommand(frame) == 0x21) link.Reply(BuildWholeBlockWriteAnswer());
        TWholeBlockWriteSegment seg;
        // 0x00010000 asks to continue at block 1, which a one-block image does not have. Progress
        // stays empty because the block was not properly acknowledged.
        if (ParseWholeBlockWriteSegment(frame, seg) && !seg.More) link.Reply(BuildWholeBlockWriteAck(0x00010000));
    });
    Events ev;
    ev.Attach(comm);
    EXPECT_FALSE(comm.WriteWholeBlock(kBlockId, TableImage(500)));  // one block: FF FF FF FF was due
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end failed"}));
    EXPECT_TRUE(ev.progress.empty());
}

// A codec error while writing leaves WriteWholeBlock as an exception, whereas the read above turns
// one into a false result. Callers of the write must handle both a false return and a throw.
TEST(WholeBlockWrite, CodecErrorsReachTheCallerAfterTheEndEvent) {
    struct { const char* name; ByteString data; const char* message; } cases[] = {
        {"does not compress", Noise(16384), "TLZWbuffer.putchar: out_pos>=out_buf_size"},
        {"empty", "", "TLZWbuffer.getchar: in_pos>=in_buf_size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePbx pbx;
        TKXTDAcomm comm;
        test::InstallLink(comm, Framing::Tcp, pbx.Script());
        Events ev;
        ev.Attach(comm);
        try {
            comm.WriteWholeBlock(kBlockId, c.data);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // Searches for the text within the message, so what() may carry more around it.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Checked after the catch: the end event has to fire even though the call was left by an
        // exception.
        EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end failed"}));
    }
}

}  // namespace
}  // namespace pbx
