// Block read and block write against a scripted PBX: frame kinds, the
// acknowledgement window, bursts, progress events and the damaged-reply errors.
#include <gtest/gtest.h>

#include <vector>

#include "link/Pipe_abstract.h"
#include "protocol/CommKXTDA.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "support/fake_link.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Framing;
using test::Hex;
using test::TFakeLink;

// The second byte, 23, has a high digit the transfers replace while the 3 stays: 03 in a read
// request, 13, 23 and 33 in the first, middle and last frames of a write.
const ByteString kAddress = Hex("01 23 45 67 89 AB");

// Records the three transfer events.
struct Events {
    std::vector<std::string> log;
    std::vector<int> progress;
    // Starts at -1 so that a start event that never came cannot pass for one announcing 0.
    int total = -1;
    ByteString command;
    // The handlers capture this object, so it must outlive every transfer made on comm.
    void Attach(TKXTDAcomm& comm) {
        comm.OnTransferStart = [this](TKXTDAcomm&, const ByteString& c, int t) {
            command = c;
            total = t;
            log.push_back("start");
        };
        comm.OnTransferProgress = [this](TKXTDAcomm&, int d) { progress.push_back(d); };
        comm.OnTransferEnd = [this](TKXTDAcomm&, bool ok) { log.push_back(ok ? "end ok" : "end failed"); };
    }
};

// Block read reply: the given frames, sent a window at a time as the PBX does:
// it waits for the acknowledgement of every window-th frame.
struct ReadPbx {
    std::vector<ByteString> replies;
    // Has to equal the AckWindow of the comm under test, since both sides must agree on which
    // frames are acknowledged.
    int window = 8;
    std::size_t next = 0;
    std::vector<uint16_t> acks;
    TBlockReadRequest request;
    // Sends from next onward and stops after a frame that expects an acknowledgement: a single
    // reply (kind 0), the last frame (kind 3), or one whose number plus one is a multiple of the
    // window. With 20 frames and a window of 8 it stops after 7, 15 and 19. Once all replies are
    // sent, a further call does nothing, so the final acknowledgement draws no answer.
    void SendWindow(TFakeLink& link) {
        while (next < replies.size()) {
            const ByteString& f = replies[next++];
            link.Reply(f);
            const int kind = ReplyKind(f);
            if (kind == 0 || kind == 3 || (ReplyNumber(f) + 1) % window == 0) break;
        }
    }
    // The request starts the first window and each acknowledgement releases the next, whatever
    // number it carries. The number is only recorded, so a wrong one shows up when the test
    // compares acks.
    TFakeLink::Script Script() {
        return [this](TFakeLink& link, const ByteString& frame) {
            uint16_t n;
            if (ParseBlockReadRequest(frame, request)) SendWindow(link);
            else if (ParseBlockReadAck(frame, n)) {
                acks.push_back(n);
                SendWindow(link);
            }
        };
    }
};

// The reply frames of a multi-frame read: kinds 1, 2 ... 2, 3 numbered 0 .. count-1.
std::vector<ByteString> MultiFrameReply(int count, ByteString& all) {
    std::vector<ByteString> frames;
    for (int i = 0; i < count; ++i) {
        // Each frame repeats a letter of its own, so a lost, doubled or swapped frame changes the
        // joined data.
        ByteString data(10, static_cast<char>('a' + i));
        all += data;
        // The first frame is tested before the last, so count must be at least 2 for the reply to
        // end with kind 3.
        frames.push_back(BuildBlockReadReply(i == 0 ? 1 : i == count - 1 ? 3 : 2, static_cast<uint16_t>(i), data));
    }
    return frames;
}

// Reads three records of 3 bytes from record 10, a total of 9 bytes that fits one frame. Read
// events count bytes, so the total and the only progress value are both 9.
TEST(BlockRead, SingleReplyIsAcknowledgedOnce) {
    for (Framing framing : {Framing::Usb, Framing::Serial, Framing::Tcp}) {
        SCOPED_TRACE(static_cast<int>(framing));
        TKXTDAcomm comm;
        ReadPbx pbx;
        const ByteString body = Hex("00 05 01 02 03 04 05 06 07");  // third byte below 0x10: kind 0
        pbx.replies = {BuildBlockReadReply(0, 0, body)};
        auto& link = test::InstallLink(comm, framing, pbx.Script());
        Events ev;
        ev.Attach(comm);
        ByteString data;
        ASSERT_TRUE(comm.ReadBlock(kAddress, 10, 3, 3, data));
        EXPECT_EQ(data, body);
        EXPECT_EQ(ev.total, 9);
        EXPECT_EQ(ev.command, kAddress);
        EXPECT_EQ(ev.progress, std::vector<int>{9});
        EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end ok"}));
        EXPECT_EQ(pbx.request.Address, Hex("01 03 45 67 89 AB"));
        EXPECT_EQ(pbx.request.FirstRecord, 10);
        EXPECT_EQ(pbx.request.RecordCount, 3);
        EXPECT_EQ(pbx.request.TotalBytes, 9);
        link.Flush();
        // A kind 0 frame carries no frame number. Its body begins at offset 4, so offsets 7 and 8
        // fall on the body bytes 02 and 03, which the acknowledgement returns as 0x0203.
        ASSERT_EQ(link.FramesWithCommand(0x13), 1);
        // The acknowledgement carries offsets 7 and 8 of the frame.
        EXPECT_EQ(link.Frames().back(), BlockReadAck(0x0203));
        if (framing == Framing::Serial) {
            // Over serial even this short acknowledgement leaves as a send of 132 bytes.
            EXPECT_EQ(link.Sends().back().size(), 132u);
        }
    }
}

// The framing decides the window: 8 on TCP, 1 on USB. Frames 16 to 19 do not fill a window of 8,
// so the last one is acknowledged because of its kind.
TEST(BlockRead, TwentyFramesAreAcknowledgedPerWindow) {
    struct { Framing framing; int window; std::vector<uint16_t> acks; } cases[] = {
        {Framing::Tcp, 8, {7, 15, 19}},
        {Framing::Usb, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        TKXTDAcomm comm;
        ReadPbx pbx;
        ByteString all;
        pbx.replies = MultiFrameReply(20, all);
        pbx.window = c.window;
        auto& link = test::InstallLink(comm, c.framing, pbx.Script());
        EXPECT_EQ(comm.AckWindow, c.window);
        Events ev;
        ev.Attach(comm);
        ByteString data;
        ASSERT_TRUE(comm.ReadBlock(kAddress, 0, 20, 10, data));
        EXPECT_EQ(data, all);
        link.Flush();
        EXPECT_EQ(pbx.acks, c.acks);
        // Progress comes with every frame, not every window, and is cumulative: 10 bytes after the
        // first frame, 200 after the twentieth.
        ASSERT_EQ(ev.progress.size(), 20u);
        EXPECT_EQ(ev.progress.front(), 10);
        EXPECT_EQ(ev.progress.back(), 200);
    }
}

TEST(BlockRead, SilentPbxFailsByTimeOut) {
    TKXTDAcomm comm;
    test::InstallLink(comm, Framing::Tcp, [](TFakeLink&, const ByteString&) {}, 80);
    Events ev;
    ev.Attach(comm);
    // Filled beforehand to show that a failed read empties the caller's buffer instead of leaving
    // old data in it.
    ByteString data = "old";
    EXPECT_FALSE(comm.ReadBlock(kAddress, 0, 1, 1, data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end failed"}));
}

// Unlike a time-out, which returns false and raises the failed end event, a damaged reply leaves
// ReadBlock as an exception. The first frame announces five data bytes (00 05) but holds one (41).
// Both get a valid checksum, so it is the reply's own layout that is rejected.
TEST(BlockRead, DamagedReplyRaisesOutOfReadBlock) {
    struct { const char* name; ByteString frame; const char* message; } cases[] = {
        {"data length", AddChecksum(Hex("02 12 00 08 00 00 30 00 00 00 05 41")), "ExtractData_read: DataLen error"},
        // Six bytes are a whole frame but too short for a reply.
        {"length", AddChecksum(Hex("02 12 00 01 00")), "ExtractData_read: length<7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKXTDAcomm comm;
        test::InstallLink(comm, Framing::Usb, [&c](TFakeLink& link, const ByteString& frame) {
            if (FrameCommand(frame) == 0x11) link.Reply(c.frame);
        });
        Events ev;
        ev.Attach(comm);
        ByteString data;
        try {
            comm.ReadBlock(kAddress, 0, 1, 1, data);
            ADD_FAILURE() << "no exception";
        } catch (const EExtractDataRead& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(ev.log, std::vector<std::string>{"start"});  // no end event
    }
}

// Block write PBX: acknowledges the last frame of every burst.
struct WritePbx {
    std::vector<TBlockWriteFrame> frames;
    std::vector<std::size_t> bursts;
    std::vector<uint16_t> acks;
    bool refuse = false;
    // Replaces the link's burst handler with one that captures this object, which must therefore
    // outlive the writes.
    void Attach(TFakeLink& link) {
        link.OnBurst = [this](TFakeLink& l, const std::vector<ByteString>& burst) {
            bursts.push_back(burst.size());
            uint16_t lastNumber = 0;
            for (const auto& f : burst) {
                TBlockWriteFrame parsed;
                // A failed ASSERT returns from the handler only, so a burst with an unreadable
                // frame gets no acknowledgement.
                ASSERT_TRUE(ParseBlockWriteFrame(f, parsed));
                frames.push_back(parsed);
                lastNumber = parsed.Number;
            }
            acks.push_back(lastNumber);
            // Refusing means acknowledging one number too high, for example 8 for a burst ending
            // in frame 7. The acks list still records the true last number.
            l.Reply(BuildBlockWriteAck(refuse ? lastNumber + 1 : lastNumber));
        };
    }
    // Joins the data in order of arrival, without sorting by number, so frames sent out of order
    // fail the comparison.
    ByteString Data() const {
        ByteString d;
        for (const auto& f : frames) d += f.Data;
        return d;
    }
};

ByteString Pattern(std::size_t n) {
    ByteString s(n, '\0');
    // The i * 7 term alone repeats every 256 bytes. Adding i / 256 shifts each such page by one,
    // so byte 0 is 0 and byte 256 is 1, and data taken from the wrong page is noticed.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 256);
    return s;
}

// 304 records of 16 bytes are 4864 bytes: 48 frames of 100 and one of 64, sent as six bursts of 8
// and one of 1. Write progress counts acknowledged frames, so it moves once per burst.
TEST(BlockWrite, FortyNineFramesInBurstsOfEight) {
    TKXTDAcomm comm;
    auto& link = test::InstallLink(comm, Framing::Tcp, {});
    WritePbx pbx;
    pbx.Attach(link);
    Events ev;
    ev.Attach(comm);
    const ByteString data = Pattern(304 * 16);
    ASSERT_TRUE(comm.WriteBlock(kAddress, 0, 304, 16, data, 100, false));
    EXPECT_EQ(ev.total, 48);
    EXPECT_EQ(pbx.bursts, (std::vector<std::size_t>{8, 8, 8, 8, 8, 8, 1}));
    EXPECT_EQ(pbx.acks, (std::vector<uint16_t>{7, 15, 23, 31, 39, 47, 48}));
    EXPECT_EQ(ev.progress, (std::vector<int>{8, 16, 24, 32, 40, 48, 49}));
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end ok"}));
    ASSERT_EQ(pbx.frames.size(), 49u);
    EXPECT_TRUE(pbx.frames[0].First);
    EXPECT_EQ(pbx.frames[0].Address, Hex("01 13 45 67 89 AB"));
    EXPECT_EQ(pbx.frames[0].RecordCount, 304);
    EXPECT_EQ(pbx.frames[0].RecordSize, 16);
    EXPECT_EQ(pbx.frames[0].TotalBytes, 4864);
    // Only the first frame carries the full address; later ones carry two bytes, whose second
    // tells a middle frame (23) from the last (33).
    EXPECT_EQ(pbx.frames[1].Address, Hex("01 23"));
    EXPECT_FALSE(pbx.frames[47].Last);
    EXPECT_TRUE(pbx.frames[48].Last);
    EXPECT_EQ(pbx.frames[48].Address, Hex("01 33"));
    EXPECT_EQ(pbx.frames[48].Number, 48);
    EXPECT_EQ(pbx.frames[48].Data.size(), 64u);
    EXPECT_EQ(pbx.Data(), data);
}

// With a window of 1 each frame waits for its own acknowledgement. The 250 bytes go as 100, 100
// and 50.
TEST(BlockWrite, OneFramePerBurstOnUsb) {
    TKXTDAcomm comm;
    auto& link = test::InstallLink(comm, Framing::Usb, {});
    WritePbx pbx;
    pbx.Attach(link);
    const ByteString data = Pattern(250);
    ASSERT_TRUE(comm.WriteBlock(kAddress, 0, 25, 10, data, 100, true));
    EXPECT_EQ(pbx.bursts, (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_EQ(pbx.acks, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(pbx.Data(), data);
}

TEST(BlockWrite, FirstRecordOffsetsTheDataUnlessPartial) {
    const ByteString image = Pattern(20 * 68);
    for (bool partial : {false, true}) {
        SCOPED_TRACE(partial);
        TKXTDAcomm comm;
        auto& link = test::InstallLink(comm, Framing::Serial, {});
        WritePbx pbx;
        pbx.Attach(link);
        // Partial data already begins at record 10, while a full image has to be entered at 10 *
        // 68 = 680. Both forms must send the same 340 bytes, as frames of 100, 100, 100 and 40.
        const ByteString data = partial ? image.substr(680, 340) : image;
        ASSERT_TRUE(comm.WriteBlock(kAddress, 10, 5, 68, data, 100, partial));
        ASSERT_EQ(pbx.frames.size(), 4u);
        EXPECT_EQ(pbx.frames[0].FirstRecord, 10);
        EXPECT_EQ(pbx.frames[0].TotalBytes, 340);
        EXPECT_EQ(pbx.frames[0].Data, image.substr(680, 100));
        // The last frame stops at the fifth record, though the image goes on.
        EXPECT_EQ(pbx.frames[3].Data.size(), 40u);
        EXPECT_EQ(pbx.Data(), image.substr(680, 340));
    }
}

// With no chunk size the record size takes its place, so 21 bytes go as three frames of 7.
TEST(BlockWrite, ChunkSizeZeroMeansOneRecordPerFrame) {
    TKXTDAcomm comm;
    auto& link = test::InstallLink(comm, Framing::Tcp, {});
    WritePbx pbx;
    pbx.Attach(link);
    ASSERT_TRUE(comm.WriteBlock(kAddress, 0, 3, 7, Pattern(21), 0, false));
    EXPECT_EQ(pbx.frames.size(), 3u);
    EXPECT_EQ(pbx.frames[2].Data.size(), 7u);
}

TEST(BlockWrite, WrongAcknowledgementFailsTheWrite) {
    TKXTDAcomm comm;
    auto& link = test::InstallLink(comm, Framing::Tcp, {});
    WritePbx pbx;
    pbx.refuse = true;
    pbx.Attach(link);
    Events ev;
    ev.Attach(comm);
    EXPECT_FALSE(comm.WriteBlock(kAddress, 0, 304, 16, Pattern(304 * 16), 100, false));
    EXPECT_EQ(pbx.bursts.size(), 1u);  // nothing more after the first wrong answer
    // Progress follows a correct acknowledgement, so the refused first burst reports none.
    EXPECT_TRUE(ev.progress.empty());
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end failed"}));
}

// A write of zero records returns false and still raises both events, so a listener that opens
// something at the start also gets the end.
TEST(BlockWrite, NothingToWriteSendsNothing) {
    TKXTDAcomm comm;
    auto& link = test::InstallLink(comm, Framing::Tcp, {});
    Events ev;
    ev.Attach(comm);
    EXPECT_FALSE(comm.WriteBlock(kAddress, 0, 0, 16, "", 100, false));
    EXPECT_TRUE(link.Frames().empty());
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end failed"}));
}

}  // namespace
}  // namespace pbx
