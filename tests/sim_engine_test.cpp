// The PBX engine driven directly with the program's own message builders:
// login per model, identity queries, each transfer's conversation on each
// link, input in arbitrary chunks, and every fault kind.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "protocol/block_codec.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "simulator/PbxEngine.h"
#include "support/hex_bytes.h"
#include "support/sim_data.h"

namespace pbx {
namespace {

using test::Hex;
using test::kAddress;
using test::kId;
using test::Pattern;

// Wraps the two whole-block codec calls behind one flag. The callers pass one block at a time,
// because each block is compressed on its own.
ByteString Lzw(const ByteString& in, bool compress) {
    return compress ? CompressWholeBlock(in) : DecompressWholeBlock(in);
}

// The engine with a PC in front of it: sends framed messages, collects and
// unframes the replies.
class Pc {
public:
    // The link argument replaces whatever link the settings carried, so Pc and engine cannot
    // disagree about framing. The output callback captures this, so a Pc has to stay at the
    // address where it was built.
    explicit Pc(TSimLink link, TPbxEngineSettings settings = {}) : Link(link) {
        settings.Link = link;
        Engine = std::make_unique<TPbxEngine>(Prog, settings, [this](const ByteString& bytes) { Out += bytes; });
    }

    // The two flags ask for the serial record form and the TCP length prefix. For USB both are
    // false and the frame goes out in neither form.
    ByteString Framed(const ByteString& frame) const {
        return FrameForLink(frame, Link == TSimLink::Serial, Link == TSimLink::Tcp);
    }
    void Send(const ByteString& frame) { Engine->Receive(Framed(frame)); }
    void WakeUp() { Engine->Receive(WakeUpForLink(Link == TSimLink::Tcp)); }

    // Every reply frame emitted since the last call.
    std::vector<ByteString> Replies() {
        // Cuts Out into frames by the link's own length rule, checks each one, and empties Out so
        // that the next call sees just newer output.
        std::vector<ByteString> frames;
        std::size_t pos = 0;
        while (pos < Out.size()) {
            std::size_t length;
            if (Link == TSimLink::Tcp) {
                EXPECT_GE(Out.size() - pos, 2u);
                // On TCP a two-byte length, high byte first, precedes the frame and does not count
                // itself: 00 30 announces the 48 bytes that follow.
                length = std::size_t{ByteAt(Out, pos)} * 256 + ByteAt(Out, pos + 1);
                pos += 2;
            } else {
                EXPECT_GE(Out.size() - pos, 4u);
                // Without a prefix the length comes from the frame itself: its fourth byte plus 5.
                // A 48-byte login reply therefore carries 43 there.
                length = std::size_t{ByteAt(Out, pos + 3)} + 5;
            }
            EXPECT_LE(pos + length, Out.size()) << "reply cut short";
            frames.push_back(Out.substr(pos, length));
            EXPECT_TRUE(IsWholeFrame(frames.back())) << HexDump(frames.back());
            pos += length;
        }
        Out.clear();
        return frames;
    }
    // For exchanges where exactly one frame is due. With none, a failure is recorded and an empty
    // string returned, so the caller's own checks still run on something.
    ByteString OneReply() {
        auto frames = Replies();
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? ByteString() : frames[0];
    }

    // Codes the password for the engine's model, so tests can log in whatever model they
    // configure. OneReply also proves that the wake-up itself draws no answer. The ASSERTs leave
    // this function and not the calling test.
    void Login(const ByteString& password = "8052") {
        WakeUp();
        Send(LoginFrame(CodePassword(password, Engine->Settings().Model)));
        const ByteString reply = OneReply();
        ASSERT_TRUE(IsLoginReply(reply));
        ASSERT_FALSE(IsLoginRefused(reply));
        ASSERT_TRUE(Engine->LoggedIn());
    }

    // Plays the program's block read; returns the data and the frame numbers acknowledged.
    ByteString ReadBlock(int first, int count, int size, std::vector<int>* acked = nullptr) {
        // The number of frames the engine sends before it waits: 8 on TCP and serial, 1 on USB.
        const int window = Engine->AckWindow();
        Send(BlockReadRequest(kAddress, first, count, size));
        std::vector<ByteString> frames;
        for (;;) {
            auto burst = Replies();
            // The engine answers inside Receive, so an empty burst means nothing more will come.
            // Giving up here keeps a silent engine from looping the test forever.
            if (burst.empty()) {
                ADD_FAILURE() << "no reply frame";
                return {};
            }
            for (std::size_t i = 0; i < burst.size(); ++i) {
                const ByteString& f = burst[i];
                frames.push_back(f);
                const int kind = ReplyKind(f);
                const int number = ReplyNumber(f);
                // Kind 0 is a reply complete in one frame and kind 3 closes a longer one. Either
                // ends the read, wherever it falls in the window.
                const bool last = kind == 0 || kind == 3;
                // Frame numbers start at 0, so with a window of 8 the frames 7, 15 and so on are
                // due. With a window of 1 each frame is.
                const bool due = (number + 1) % window == 0;
                if (last || due) {
                    // The frame to be acknowledged has to be the last of its burst; anything
                    // behind it would mean the engine did not wait.
                    EXPECT_EQ(i + 1, burst.size()) << "the PBX went on before the acknowledgement";
                    if (acked) acked->push_back(number);
                    EXPECT_TRUE(Engine->WaitingForAck());
                    // The acknowledgement makes the engine emit the next burst at once into Out,
                    // where the next turn of the outer loop collects it.
                    Send(BlockReadAck(number));
                    if (last) {
                        EXPECT_TRUE(Out.empty());
                        EXPECT_EQ(Engine->State(), TPbxEngine::TState::Idle);
                        return JoinReplyData(frames);
                    }
                }
            }
        }
    }

    // Plays the program's block write; returns the acknowledged frame numbers.
    std::vector<int> WriteBlock(int first, int count, int size, const ByteString& image, std::size_t chunk,
                                bool byteByByte = false) {
        const std::size_t total = std::size_t(count) * size;
        // Rounds up so that a partial chunk gets its own frame: 304 records of 16 bytes are 4864
        // bytes, which makes 49 frames of up to 100, numbered 0 to 48.
        const int frames = static_cast<int>((total + chunk - 1) / chunk);
        const int last = frames - 1;
        const int window = Engine->AckWindow();
        std::vector<int> acks;
        for (int k = 0; k <= last;) {
            // The final burst may be shorter than the window. With 49 frames and a window of 8
            // there are six full bursts and then frame 48 alone.
            const int n = std::min(window, last - k + 1);
            ByteString burst;
            for (int j = k; j < k + n; ++j) {
                // The image is the whole block, so the part is taken at the offset of the first
                // record written. For first 10 and size 68, frame 0 starts at byte 680. The min
                // stops the last part at the announced total.
                const ByteString part = image.substr(first * size + j * chunk, std::min(chunk, total - j * chunk));
                // Frame 0 announces the records and the total length; later frames carry their own
                // number and a flag for the last one.
                burst += Framed(j == 0 ? BlockWriteFirstFrame(kAddress, first, count, size, total, part)
                                       : BlockWriteFurtherFrame(kAddress, j, j == last, part));
            }
            if (byteByByte) {
                // Splits the framed burst at every byte, so the engine has to assemble prefixes,
                // frames and fill across calls.
                for (char c : burst) Engine->Receive(ByteString(1, c));
            } else {
                Engine->Receive(burst);
            }
            // A burst earns a single acknowledgement, so more than one reply frame is already a
            // failure.
            const ByteString reply = OneReply();
            // The helper can only test a reply against a given number, so the number is found by
            // trying all 16-bit values. This also catches unexpected ones, such as the 0xFFFF of a
            // refusal.
            for (int a = 0; a < 0x10000; ++a) {
                if (IsBlockWriteAck(reply, a)) {
                    acks.push_back(a);
                    break;
                }
            }
            // Goes on only if the last frame of the burst was acknowledged. Otherwise the write
            // stops, and the unexpected number stays as the last element for the test to inspect.
            if (!IsBlockWriteAck(reply, k + n - 1)) return acks;
            k += n;
        }
        return acks;
    }

    // Plays the program's whole-block read.
    bool ReadWholeBlock(const ByteString& id, ByteString& data, std::vector<uint32_t>* acks = nullptr) {
        const int window = Engine->AckWindow();
        data.clear();
        Send(WholeBlockReadRequest(id));
        auto frames = Replies();
        if (frames.empty()) return false;
        TWholeReadAnswer answer;
        if (!ParseWholeBlockReadAnswer(frames[0], answer)) return false;
        // Takes the answer off the list but keeps what followed it, since segments may arrive in
        // the same output.
        frames.erase(frames.begin());
        // expected stays 0 until the segment marked Last gives the block's segment count. inBlock
        // is at least 1 when the two are compared, so the 0 cannot match by accident.
        int done = 0, inBlock = 0, expected = 0;
        ByteString packed;
        for (;;) {
            // Uses up the frames already collected before asking for more; calling Replies earlier
            // would overwrite them.
            if (frames.empty()) frames = Replies();
            if (frames.empty()) return false;
            TWholeReadSegment segment;
            if (!ParseWholeBlockReadSegment(frames[0], segment)) return false;
            frames.erase(frames.begin());
            ++inBlock;
            if (segment.Last) expected = segment.Segment + 1;
            // Decided by the number of segments received, not by the Last flag alone. A block with
            // a segment missing never counts as done.
            const bool blockDone = inBlock == expected;
            const bool allDone = blockDone && segment.Block + 1 == answer.Blocks;
            const bool due = (segment.Segment + 1) % window == 0;
            packed += segment.Data;
            if (blockDone) {
                // A block is decompressed as a unit, so its segments are joined first and packed
                // is emptied before the next block. A block without packed bytes adds nothing and
                // skips the decoder.
                data += packed.empty() ? ByteString() : Lzw(packed, false);
                packed.clear();
                ++done;
            }
            if (blockDone || due) {
                EXPECT_TRUE(frames.empty()) << "the PBX went on before the acknowledgement";
                // Three forms of acknowledgement. Within a block: block number in the high half,
                // segments received in the low half, so segment 7 of block 1 gives 0x00010008.
                // After a finished block: the count of finished blocks in the high half, so
                // 0x00010000 after block 0. After the last block: all ones.
                const uint32_t v = allDone ? 0xFFFFFFFFu : blockDone ? uint32_t(done) << 16 : uint32_t(segment.Block) << 16 | (segment.Segment + 1);
                if (acks) acks->push_back(v);
                if (blockDone) inBlock = expected = 0;
                Send(WholeBlockReadAck(v));
            }
            if (allDone) {
                // The final acknowledgement draws an end frame, and the engine returns to Idle
                // once the closing frame has been sent.
                const ByteString end = OneReply();
                if (!IsWholeBlockReadEnd(end)) return false;
                Send(WholeBlockReadClosing());
                EXPECT_EQ(Engine->State(), TPbxEngine::TState::Idle);
                // The unpacked size has to match the length announced at the start. An empty block
                // passes too, but it still needs one segment marked Last to get here.
                return data.size() == answer.TotalLength;
            }
        }
    }

    // Plays the program's whole-block write; acks receives every acknowledgement value.
    bool WriteWholeBlock(const ByteString& id, const ByteString& data, std::vector<uint32_t>* acks = nullptr) {
        // Rounds up, so a single byte beyond a multiple of WholeBlockSize opens another block.
        const std::size_t blocks = (data.size() + WholeBlockSize - 1) / WholeBlockSize;
        Send(WholeBlockWriteRequest(id, data.size(), blocks));
        if (!IsWholeBlockWriteAnswer(OneReply())) return false;
        for (std::size_t b = 0; b < blocks; ++b) {
            const ByteString packed = Lzw(data.substr(b * WholeBlockSize, WholeBlockSize), true);
            // Packed data travels in segments of at most 120 bytes: 121 bytes need two. The lower
            // bound of 1 makes sure each block has a closing segment.
            const std::size_t segments = std::max<std::size_t>(1, (packed.size() + 119) / 120);
            for (std::size_t s = 0; s < segments; ++s) {
                const bool more = s + 1 < segments;
                Send(WholeBlockWriteSegment(b, s, more, packed.substr(s * 120, 120)));
                // An acknowledgement is due after 8 segments and at the end of each block. The 8
                // is fixed here for all links, unlike AckWindow, which is 1 on USB.
                if ((s + 1) % 8 == 0 || !more) {
                    uint32_t v = 0;
                    if (!ParseWholeBlockWriteAck(OneReply(), v)) return false;
                    // Recorded before it is judged, so a test can see the wrong value that ended
                    // the write.
                    if (acks) acks->push_back(v);
                    const uint32_t want = !more ? (b + 1 == blocks ? 0xFFFFFFFFu : uint32_t(b + 1) << 16) : uint32_t(s + 1);
                    // Within a block just the low half, the segment count, is compared. At the end
                    // of a block the whole value has to match: 0x00010000 after block 0 of two,
                    // all ones after the last.
                    if (more ? (v & 0xFFFF) != want : v != want) return false;
                } else {
                    EXPECT_TRUE(Out.empty());
                }
            }
        }
        Send(WholeBlockWriteClosing(blocks));
        return IsWholeBlockWriteFinalAnswer(OneReply());
    }

    TSimLink Link;
    // The engine works on this same object, so tests plant blocks here after construction and read
    // back what a write stored.
    TPbxProgramme Prog;
    std::unique_ptr<TPbxEngine> Engine;
    // Raw engine output, link framing included, until Replies takes it. Tests of damaged or
    // prefixed output read it directly.
    ByteString Out;
};

class EngineOnLink : public ::testing::TestWithParam<TSimLink> {};

INSTANTIATE_TEST_SUITE_P(Links, EngineOnLink, ::testing::Values(TSimLink::Tcp, TSimLink::Serial, TSimLink::Usb),
                         [](const auto& info) {
                             return std::string(info.param == TSimLink::Tcp ? "Tcp" : info.param == TSimLink::Serial ? "Serial" : "Usb");
                         });

TEST_P(EngineOnLink, LoginChecksThePasswordInTheModelsCoding) {
    // The typed password 8052 as each model sends it (worked out by hand).
    const struct {
        int model;
        const char* coded;
    } cases[] = {
        {0, "38 30 35 32"}, {1, "38 30 35 32"}, {3, "38 30 35 32"},  // plain
        {2, "63 6B 6E 69"}, {5, "63 6B 6E 69"}, {6, "63 6B 6E 69"},  // XOR 0x5B
        {4, "C7 CF CA CD"},                                          // inverted
    };
    // A fresh engine per case, so a login accepted for one model cannot carry over to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        TPbxEngineSettings settings;
        settings.Model = c.model;
        Pc pc(GetParam(), settings);
        pc.WakeUp();
        pc.Send(LoginFrame(Hex(c.coded) + Hex("00")));  // one byte too many
        ByteString reply = pc.OneReply();
        EXPECT_TRUE(IsLoginReply(reply));
        EXPECT_TRUE(IsLoginRefused(reply));
        EXPECT_FALSE(pc.Engine->LoggedIn());
        // One model stands for each of the three codings. The one whose bytes equal the right
        // answer is skipped, so two wrong attempts remain, and the correct login after them must
        // still work on the same connection.
        for (int other : {1, 2, 4}) {  // the other codings are refused
            if (CodePassword("8052", other) == Hex(c.coded)) continue;
            pc.Send(LoginFrame(CodePassword("8052", other)));
            EXPECT_TRUE(IsLoginRefused(pc.OneReply()));
        }
        pc.Send(LoginFrame(Hex(c.coded)));
        reply = pc.OneReply();
        EXPECT_GE(reply.size(), 48u);
        EXPECT_NE(ByteAt(reply, 8), 0xFF);
        EXPECT_TRUE(pc.Engine->LoggedIn());
        // A refused password is a normal answer and is not entered in the error list.
        EXPECT_TRUE(pc.Engine->Errors().empty());
    }
}

TEST_P(EngineOnLink, IdentityQueriesAndLogout) {
    TPbxEngineSettings settings;
    settings.FirmwareText = "PBX 2.5";
    Pc pc(GetParam(), settings);
    pc.Send(FirmwareQueryFrame());  // before the login: ignored
    EXPECT_TRUE(pc.Replies().empty());
    EXPECT_EQ(pc.Engine->Errors().size(), 1u);
    pc.Login();
    pc.Send(FirmwareQueryFrame());
    const ByteString firmware = pc.OneReply();
    EXPECT_TRUE(IsFirmwareReply(firmware));
    // The text sits at offset 16 in a field of 10 bytes filled up with FF: seven characters and
    // three fill bytes.
    EXPECT_EQ(firmware.substr(16, 10), "PBX 2.5" + Hex("FF FF FF"));
    EXPECT_EQ(FirmwareTextOf(firmware), "PBX 2.5");
    pc.Send(PbxTypeQueryFrame());
    EXPECT_TRUE(IsPbxTypeReply(pc.OneReply()));
    pc.Send(LogoutFrame());
    // The logout is confirmed by sending the same frame back.
    EXPECT_EQ(pc.OneReply(), LogoutFrame());
    EXPECT_FALSE(pc.Engine->LoggedIn());
}

TEST_P(EngineOnLink, BlockReadOfOneFrameIsKindZeroWithOneAcknowledgement) {
    Pc pc(GetParam());
    const ByteString records = Hex("41 42 05 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54");
    // Block frames name this block by kAddress while the programme and the whole-block frames use
    // kId; both have to mean the same block for these tests to work.
    pc.Prog.Set(kId, records);
    pc.Login();
    std::vector<int> acked;
    // Two records of 8 bytes leave the last four stored bytes unread. The third byte, 05, is below
    // 0x10, which allows the kind-0 form.
    EXPECT_EQ(pc.ReadBlock(0, 2, 8, &acked), records.substr(0, 16));
    // One kind-0 frame: its "number" is the data at offsets 7 and 8.
    EXPECT_EQ(acked, std::vector<int>{0x4445});
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST_P(EngineOnLink, BlockReadOfTwentyFramesWaitsForEveryWindow) {
    Pc pc(GetParam());
    const ByteString image = Pattern(4000);
    pc.Prog.Set(kId, image);
    pc.Login();
    std::vector<int> acked;
    EXPECT_EQ(pc.ReadBlock(0, 40, 100, &acked), image);  // 20 frames of 200 bytes
    // With a window of 1 all 20 frames are acknowledged. With 8, frames 7 and 15 close full
    // windows and frame 19 ends the read.
    if (GetParam() == TSimLink::Usb) {
        EXPECT_EQ(acked.size(), 20u);
    } else {
        EXPECT_EQ(acked, (std::vector<int>{7, 15, 19}));
    }
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST_P(EngineOnLink, BlockReadAnswersWhatTheBlockHolds) {
    Pc pc(GetParam());
    // With 300 bytes stored, record 10 of size 20 starts at 200 and five records end exactly at
    // the limit. Record 20 would start at 400, past the end, and a request for 60000 bytes is cut
    // to 300.
    const ByteString image = Pattern(300);
    pc.Prog.Set(kId, image);
    pc.Login();
    const struct {
        int first, count, size;
        ByteString expected;
    } cases[] = {
        {0, 1, 2, image.substr(0, 2)},            // too short for kind 0
        {2, 10, 20, image.substr(40, 200)},       // third byte >= 0x10: kinds 1 and 3
        {10, 5, 20, image.substr(200, 100)},      // cut at the end of the block
        {20, 5, 20, ByteString()},                // beyond the block
        {0, 1000, 60, image},                     // more than the block holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(pc.ReadBlock(c.first, c.count, c.size), c.expected);
    }
    pc.Prog.Blocks.clear();
    EXPECT_EQ(pc.ReadBlock(0, 4, 4), ByteString());  // an unknown block reads as empty
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST_P(EngineOnLink, BlockWriteOf304RecordsAcknowledgesEachBurst) {
    Pc pc(GetParam());
    pc.Login();
    const ByteString image = Pattern(304 * 16, 7);
    const auto acks = pc.WriteBlock(0, 304, 16, image, 100);
    // The 49 frames are acknowledged one by one on USB. On the other links six full bursts end at
    // 7 to 47 and frame 48 is acknowledged alone.
    if (GetParam() == TSimLink::Usb) {
        ASSERT_EQ(acks.size(), 49u);
        EXPECT_EQ(acks.back(), 48);
    } else {
        EXPECT_EQ(acks, (std::vector<int>{7, 15, 23, 31, 39, 47, 48}));
    }
    EXPECT_EQ(*pc.Prog.Find(kId), image);
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST_P(EngineOnLink, BlockWriteStoresRecordsAtTheirOffset) {
    Pc pc(GetParam());
    // Filled with a constant so that a byte written outside the target records shows up in the
    // comparison.
    pc.Prog.Set(kId, ByteString(2000, '\x11'));
    pc.Login();
    const ByteString image = Pattern(20 * 68, 3);
    pc.WriteBlock(10, 5, 68, image, 100);  // records 10..14
    ByteString expected(2000, '\x11');
    // Records 10 to 14 of 68 bytes cover bytes 680 to 1019; everything around them keeps the old
    // value.
    expected.replace(680, 340, image.substr(680, 340));
    EXPECT_EQ(*pc.Prog.Find(kId), expected);
    pc.WriteBlock(0, 1, 30, image, 100);  // a single frame
    expected.replace(0, 30, image.substr(0, 30));
    EXPECT_EQ(*pc.Prog.Find(kId), expected);
    // The PC fills its last frame from the rest of its image: only the
    // announced records are stored.
    pc.Send(BlockWriteFirstFrame(kAddress, 2, 2, 5, 10, Pattern(25)));
    EXPECT_TRUE(IsBlockWriteAck(pc.OneReply(), 0));
    expected.replace(10, 10, Pattern(25).substr(0, 10));
    pc.Send(BlockWriteFirstFrame(kAddress, 0, 150, 1, 150, Pattern(100)));
    if (GetParam() == TSimLink::Usb) {
        EXPECT_TRUE(IsBlockWriteAck(pc.OneReply(), 0));  // every frame is acknowledged
    } else {
        // One frame of an announced two neither fills the window of 8 nor ends the write, so
        // nothing is due yet.
        EXPECT_TRUE(pc.Replies().empty());
    }
    pc.Send(BlockWriteFurtherFrame(kAddress, 1, true, Pattern(100, 2)));
    EXPECT_TRUE(IsBlockWriteAck(pc.OneReply(), 1));
    // The first frame supplied 100 of the 150 announced bytes, so 50 are taken from the second and
    // its other 50 dropped.
    expected.replace(0, 150, Pattern(100) + Pattern(100, 2).substr(0, 50));
    EXPECT_EQ(*pc.Prog.Find(kId), expected);
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST_P(EngineOnLink, WholeBlockReadOfTwoBlocks) {
    Pc pc(GetParam());
    const ByteString image = Pattern(20000, 5);
    pc.Prog.Set(kId, image);
    pc.Login();
    ByteString data;
    std::vector<uint32_t> acks;
    ASSERT_TRUE(pc.ReadWholeBlock(kId, data, &acks));
    EXPECT_EQ(data, image);
    EXPECT_EQ(acks.back(), 0xFFFFFFFFu);
    EXPECT_NE(std::find(acks.begin(), acks.end(), 1u << 16), acks.end());  // end of block 0
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST_P(EngineOnLink, WholeBlockWriteThenReadBack) {
    Pc pc(GetParam());
    pc.Login();
    // Covers a single byte and both sides of 16384. The sizes grow and the size seeds the pattern,
    // so data left from the previous turn would not pass as the new image.
    for (std::size_t size : {std::size_t{1}, std::size_t{16383}, std::size_t{16384}, std::size_t{16385}, std::size_t{20000}}) {
        SCOPED_TRACE(size);
        const ByteString image = Pattern(size, static_cast<unsigned>(size));
        std::vector<uint32_t> acks;
        ASSERT_TRUE(pc.WriteWholeBlock(kId, image, &acks));
        EXPECT_EQ(acks.back(), 0xFFFFFFFFu);
        EXPECT_EQ(*pc.Prog.Find(kId), image);
        ByteString back;
        ASSERT_TRUE(pc.ReadWholeBlock(kId, back));
        EXPECT_EQ(back, image);
    }
    ByteString empty;
    ASSERT_TRUE(pc.ReadWholeBlock(Hex("00 00 99 99"), empty));  // unknown: empty
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST_P(EngineOnLink, InputInAnyChunksGivesTheSameReplies) {
    ByteString image = Pattern(304 * 16, 9);
    image[2] = '\x01';  // the first 16 bytes go as one kind-0 frame
    ByteString script;
    // Used just for its framing; its engine receives nothing.
    Pc framer(GetParam());
    script += WakeUpForLink(GetParam() == TSimLink::Tcp);
    for (const ByteString& f : {LoginFrame("8052"), FirmwareQueryFrame(), PbxTypeQueryFrame(),
                                 BlockReadRequest(kAddress, 0, 1, 16)})
        script += framer.Framed(f);
    ByteString whole;
    {
        Pc pc(GetParam());
        pc.Prog.Set(kId, image);
        pc.Engine->Receive(script);
        whole = pc.Out;
    }
    // A fixed seed makes the chunk sizes the same on each run, so a failure can be repeated.
    std::mt19937 rng(42);
    for (int round = 0; round < 3; ++round) {
        Pc pc(GetParam());
        pc.Prog.Set(kId, image);
        for (std::size_t pos = 0; pos < script.size();) {
            // Round 0 feeds single bytes, the others chunks of 1 to 40. pos may run past the end,
            // which is harmless because substr shortens the last chunk and the loop then stops.
            const std::size_t n = round == 0 ? 1 : 1 + rng() % 40;
            pc.Engine->Receive(script.substr(pos, n));
            pos += n;
        }
        // Compares the raw output, framing included, with that of the run fed in one piece. It
        // must come before Replies, which empties Out.
        EXPECT_EQ(pc.Out, whole);
        EXPECT_EQ(pc.Replies().size(), 4u);  // login, firmware, type, one kind-0 block read reply
        EXPECT_TRUE(pc.Engine->Errors().empty());
        // A whole burst fed byte by byte.
        pc.Send(BlockReadAck(0));
        EXPECT_EQ(pc.WriteBlock(0, 304, 16, image, 100, true).back(), 48);
        EXPECT_EQ(*pc.Prog.Find(kId), image);
    }
}

TEST_P(EngineOnLink, DamagedAndUnknownFramesAreIgnoredAndReported) {
    Pc pc(GetParam());
    pc.Login();
    ByteString bad = FirmwareQueryFrame();
    // Changes the last byte, the checksum, and leaves the content alone. The next frame is the
    // opposite case: a correct checksum on an unknown command.
    bad.back() = static_cast<char>(bad.back() + 1);
    pc.Send(bad);
    pc.Send(AddChecksum(Hex("02 77 00 01 00")));
    EXPECT_TRUE(pc.Replies().empty());
    EXPECT_EQ(pc.Engine->Errors().size(), 2u);
    pc.Send(FirmwareQueryFrame());
    EXPECT_TRUE(IsFirmwareReply(pc.OneReply()));
}

TEST(EngineInput, ArbitraryBytesNeverBreakTheEngine) {
    // Noise mixed with valid frames on every link: the engine reports what it
    // cannot use and stays able to serve.
    std::mt19937 rng(7);
    for (TSimLink link : {TSimLink::Tcp, TSimLink::Serial, TSimLink::Usb}) {
        Pc pc(link);
        pc.Prog.Set(kId, Pattern(3000));
        // Well-formed frames, some of which make no sense in the state they meet, such as an
        // acknowledgement with no read open or a segment with no write request.
        const ByteString valid[] = {pc.Framed(LoginFrame("8052")), pc.Framed(BlockReadRequest(kAddress, 0, 30, 100)),
                                    pc.Framed(BlockReadAck(7)), pc.Framed(WholeBlockReadRequest(kId)),
                                    pc.Framed(WholeBlockWriteSegment(0, 0, false, Pattern(50))),
                                    pc.Framed(BlockWriteFurtherFrame(kAddress, 3, true, "x"))};
        for (int round = 0; round < 2000; ++round) {
            ByteString chunk;
            // About a third of the chunks are valid frames. The rest are 0 to 39 random bytes with
            // 0x02, the first byte of a frame, made frequent so that the noise often looks like a
            // frame start.
            if (rng() % 3 == 0) {
                chunk = valid[rng() % std::size(valid)];
            } else {
                chunk.resize(rng() % 40);
                for (char& c : chunk) c = static_cast<char>(rng() % 4 == 0 ? 0x02 : rng());
            }
            pc.Engine->Receive(chunk);
            // Does what the connection's owner would do: an engine that has asked for a close
            // ignores input until it is told the connection is gone.
            if (pc.Engine->CloseRequested()) pc.Engine->ConnectionClosed();
        }
        // Discards any half-received frame or open transfer, so the login that follows starts from
        // a known state.
        pc.Engine->ConnectionClosed();
        pc.Out.clear();
        pc.Login();
        EXPECT_EQ(pc.ReadBlock(0, 30, 100), Pattern(3000));
    }
}

TEST(EngineInput, OneEngineServesLinksOfEachKindInTurn) {
    TPbxProgramme programme;
    ByteString out;
    TPbxEngine engine(programme, {}, [&out](const ByteString& bytes) { out += bytes; });
    for (TSimLink link : {TSimLink::Usb, TSimLink::Tcp, TSimLink::Serial}) {
        engine.SetLink(link);
        out.clear();
        engine.Receive(WakeUpForLink(link == TSimLink::Tcp) +
                       FrameForLink(LoginFrame("8052"), link == TSimLink::Serial, link == TSimLink::Tcp));
        // The login reply has 48 bytes; TCP adds its two-byte length prefix.
        EXPECT_EQ(out.size(), link == TSimLink::Tcp ? 50u : 48u);
        EXPECT_TRUE(engine.LoggedIn());
        EXPECT_EQ(engine.AckWindow(), link == TSimLink::Usb ? 1 : 8);
    }
    EXPECT_TRUE(engine.Errors().empty());
}

TEST(EngineSerial, RecordsAreReadWholeAndRepliesGoOutUnfilled) {
    Pc pc(TSimLink::Serial);
    pc.WakeUp();
    // Without the fill the PBX still waits for the rest of the record.
    pc.Engine->Receive(LoginFrame("8052"));
    EXPECT_TRUE(pc.Out.empty());
    pc.Engine->Receive(ByteString(132 - LoginFrame("8052").size(), '\0'));
    EXPECT_EQ(pc.Out.size(), 48u);  // not filled to 132
}

// ---- Faults -----------------------------------------------------------------

TPbxEngineSettings WithFaults(std::initializer_list<const char*> specs) {
    TPbxEngineSettings settings;
    // A misspelt fault text throws here and fails the test, so it cannot pass by running without
    // faults.
    for (const char* spec : specs) settings.Faults.push_back(ParseFault(spec));
    return settings;
}

TEST(EngineFaults, FaultTextsParseAndPrintBack) {
    for (const char* spec : {"silence@frame=5", "drop@frame=1", "checksum@block=0000A0B1", "stray@frame=12",
                             "wrongack@block=FFFFFFFF", "refusewrite@frame=3", "refuse@block=00000001",
                             "silencewrite@block=42010400", "silencewrite@frame=7", "stray@block=42010400,reply=1",
                             "checksum@block=0000012C,reply=last"})
        EXPECT_EQ(ParseFault(spec).Text(), spec);
    // Lower-case hex digits are accepted as well.
    EXPECT_EQ(ParseFault("checksum@block=0000a0b1").Block, Hex("00 00 A0 B1"));
    // Frame and reply counts start at 1, so 0 is rejected. A block needs eight hex digits, which
    // rules out 123, the seven-digit 4201040 and GG000000.
    for (const char* bad : {"", "silence", "silence@", "loud@frame=1", "silence@frame=0", "silence@frame=x",
                            "silence@block=123", "silence@block=GG000000", "silence@time=3",
                            "stray@block=42010400,reply=0", "stray@block=42010400,reply=", "stray@block=42010400,x=1",
                            "stray@block=4201040,reply=1", "stray@block=42010400,reply=first"})
        EXPECT_THROW(ParseFault(bad), std::invalid_argument) << bad;
}

TEST(EngineFaults, FrameFaultsFireOnceAtTheFirstReplyTheyCanAffect) {
    {  // silence: the firmware query (frame 2) gets no answer, the next frame does
        // The login is frame 1; the wake-up that precedes it is not counted.
        Pc pc(TSimLink::Tcp, WithFaults({"silence@frame=2"}));
        pc.Login();
        pc.Send(FirmwareQueryFrame());
        EXPECT_TRUE(pc.Replies().empty());
        pc.Send(FirmwareQueryFrame());
        EXPECT_TRUE(IsFirmwareReply(pc.OneReply()));
    }
    {  // checksum
        Pc pc(TSimLink::Usb, WithFaults({"checksum@frame=1"}));
        pc.Send(LoginFrame("8052"));
        // Read straight from Out because Replies would report the damaged frame as a failure. On
        // USB there is no prefix, so Out is the frame itself.
        const ByteString reply = pc.Out;
        EXPECT_EQ(reply.size(), 48u);
        // The last of the 48 bytes holds the sum of the 47 before it, and the fault must make the
        // two differ.
        EXPECT_NE(FrameSum(reply.substr(0, 47)), ByteAt(reply, 47));
        pc.Out.clear();
        pc.Send(LoginFrame("8052"));
        EXPECT_TRUE(IsLoginReply(pc.OneReply()));
    }
    {  // stray: one byte before the framed reply
        Pc pc(TSimLink::Tcp, WithFaults({"stray@frame=1"}));
        pc.Send(LoginFrame("8052"));
        // One stray byte, two bytes of length prefix and the 48-byte reply. The stray byte stands
        // before the prefix, so a reader that trusts the first two bytes gets a wrong length.
        ASSERT_EQ(pc.Out.size(), 51u);
        EXPECT_EQ(ByteAt(pc.Out, 0), kStrayByte);
        EXPECT_EQ(pc.Out.substr(1, 2), Hex("00 30"));
    }
    {  // wrongack armed at frame 2 fires at the first acknowledgement: after the first burst
        Pc pc(TSimLink::Tcp, WithFaults({"wrongack@frame=2"}));
        pc.Login();
        const auto acks = pc.WriteBlock(0, 304, 16, Pattern(304 * 16), 100);
        // Frame 7 ends the first burst, so 7 would be right and 8 is the faulty answer. WriteBlock
        // stops there and returns just that number.
        EXPECT_EQ(acks, std::vector<int>{8});
        EXPECT_FALSE(pc.Prog.Has(kId) && pc.Prog.Find(kId)->size() == 304 * 16);
        EXPECT_EQ(pc.WriteBlock(0, 304, 16, Pattern(304 * 16), 100).back(), 48);  // spent
    }
}

TEST(EngineFaults, DropClosesAndTheNextConnectionWorks) {
    Pc pc(TSimLink::Tcp, WithFaults({"drop@frame=2"}));
    pc.Login();
    pc.Send(FirmwareQueryFrame());
    EXPECT_TRUE(pc.Engine->CloseRequested());
    pc.Send(FirmwareQueryFrame());  // ignored until the front has closed
    EXPECT_TRUE(pc.Replies().empty());
    // Closing clears both the close request and the login, so the next connection has to log in
    // again. The fault has already fired, and the query is answered this time.
    pc.Engine->ConnectionClosed();
    EXPECT_FALSE(pc.Engine->CloseRequested());
    EXPECT_FALSE(pc.Engine->LoggedIn());
    pc.Login();
    pc.Send(FirmwareQueryFrame());
    EXPECT_TRUE(IsFirmwareReply(pc.OneReply()));
}

TEST(EngineFaults, BlockFaultsFireOnEveryTransferOfThatBlock) {
    Pc pc(TSimLink::Tcp, WithFaults({"silence@block=0000012C", "drop@block=00000002"}));
    pc.Prog.Set(kId, Pattern(3000));
    pc.Prog.Set(Hex("00 00 00 01"), Pattern(3000));
    pc.Login();
    // Two rounds show that a fault bound to a block is not used up, unlike one bound to a frame.
    for (int round = 0; round < 2; ++round) {
        pc.Send(WholeBlockReadRequest(kId));
        EXPECT_TRUE(pc.Replies().empty());
        EXPECT_EQ(pc.Engine->State(), TPbxEngine::TState::Idle);
        ByteString data;
        EXPECT_TRUE(pc.ReadWholeBlock(Hex("00 00 00 01"), data));  // other blocks are served
    }
    // The block was never stored; the fault goes by the requested id and fires all the same.
    pc.Send(WholeBlockReadRequest(Hex("00 00 00 02")));
    EXPECT_TRUE(pc.Engine->CloseRequested());
}

TEST(EngineFaults, WrongAcknowledgementOfAWholeBlockWrite) {
    Pc pc(TSimLink::Tcp, WithFaults({"wrongack@block=0000012C"}));
    pc.Login();
    std::vector<uint32_t> acks;
    EXPECT_FALSE(pc.WriteWholeBlock(kId, Pattern(20000), &acks));
    // The first acknowledgement comes after 8 segments, and the write ends on it. Nothing is
    // stored, because the transfer never reached its closing.
    EXPECT_EQ(acks, std::vector<uint32_t>{9});  // 8 ^ 1
    EXPECT_FALSE(pc.Prog.Has(kId));
}

TEST(EngineFaults, RefusalsOfEachTransfer) {
    Pc pc(TSimLink::Tcp, WithFaults({"refuse@block=0000012C", "refusewrite@block=00000001"}));
    pc.Prog.Set(kId, Pattern(500));
    pc.Login();
    // Block read: no answer at all.
    pc.Send(BlockReadRequest(kAddress, 0, 5, 100));
    EXPECT_TRUE(pc.Replies().empty());
    // Block write: a negative acknowledgement, the rest of the burst is swallowed.
    const auto acks = pc.WriteBlock(0, 304, 16, Pattern(304 * 16), 100);
    // The refusal uses 0xFFFF as its number. WriteBlock expected 7, so it stops after the first
    // burst and the stored 500 bytes stay as they were.
    EXPECT_EQ(acks, std::vector<int>{0xFFFF});
    EXPECT_EQ(pc.Prog.Find(kId)->size(), 500u);
    // Whole-block read: a short answer.
    pc.Send(WholeBlockReadRequest(kId));
    TWholeReadAnswer answer;
    EXPECT_FALSE(ParseWholeBlockReadAnswer(pc.OneReply(), answer));
    // Whole-block write: the request is refused, also by refusewrite.
    EXPECT_FALSE(pc.WriteWholeBlock(kId, Pattern(100)));
    // Block 1 is covered by refusewrite and block 3 by no fault, so the last write shows that the
    // refusals are tied to their block.
    EXPECT_FALSE(pc.WriteWholeBlock(Hex("00 00 00 01"), Pattern(100)));
    EXPECT_TRUE(pc.WriteWholeBlock(Hex("00 00 00 03"), Pattern(100)));
    EXPECT_EQ(*pc.Prog.Find(kId), Pattern(500));
    // Refusals ordered by a fault are not counted as errors of the PC.
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST(EngineFaults, SilenceAtAWriteLeavesReadsOfTheSameBlockAnswered) {
    Pc pc(TSimLink::Tcp, WithFaults({"silencewrite@block=0000012C"}));
    pc.Prog.Set(kId, Pattern(500));
    pc.Login();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Reads of the block are answered whole.
        EXPECT_EQ(pc.ReadBlock(0, 5, 100), Pattern(500));
        ByteString whole;
        EXPECT_TRUE(pc.ReadWholeBlock(kId, whole));
        EXPECT_EQ(whole, Pattern(500));
        // A block write of 49 frames: the first burst of 8 gets no acknowledgement
        // and the write is abandoned, nothing stored.
        ByteString burst;
        // Built by hand because WriteBlock expects a reply to each burst and would record a
        // failure on the silence wanted here.
        for (int j = 0; j < 8; ++j) {
            const ByteString part = Pattern(304 * 16).substr(j * 100, 100);
            burst += pc.Framed(j == 0 ? BlockWriteFirstFrame(kAddress, 0, 304, 16, 304 * 16, part)
                                      : BlockWriteFurtherFrame(kAddress, j, false, part));
        }
        pc.Engine->Receive(burst);
        EXPECT_TRUE(pc.Replies().empty());
        EXPECT_EQ(pc.Engine->State(), TPbxEngine::TState::Idle);
        EXPECT_EQ(*pc.Prog.Find(kId), Pattern(500));
        // A whole-block write: its request gets no answer.
        pc.Send(WholeBlockWriteRequest(kId, 100, 1));
        EXPECT_TRUE(pc.Replies().empty());
        EXPECT_EQ(pc.Engine->State(), TPbxEngine::TState::Idle);
    }
    // Writes of other blocks are answered.
    EXPECT_TRUE(pc.WriteWholeBlock(Hex("00 00 00 03"), Pattern(100)));
    EXPECT_EQ(*pc.Prog.Find(kId), Pattern(500));
    EXPECT_TRUE(pc.Engine->Errors().empty());
}

TEST(EngineFaults, SilenceAtAWriteArmedByFrameWaitsForTheFirstWrite) {
    // Armed at frame 2 (a firmware query, answered); fires at the first write reply.
    Pc pc(TSimLink::Tcp, WithFaults({"silencewrite@frame=2"}));
    pc.Prog.Set(kId, Pattern(500));
    pc.Login();
    pc.Send(FirmwareQueryFrame());
    EXPECT_TRUE(IsFirmwareReply(pc.OneReply()));
    // A full read passes while the fault is armed, which shows that reads do not use it up.
    EXPECT_EQ(pc.ReadBlock(0, 5, 100), Pattern(500));
    pc.Send(WholeBlockWriteRequest(kId, 100, 1));
    EXPECT_TRUE(pc.Replies().empty());
    EXPECT_TRUE(pc.WriteWholeBlock(kId, Pattern(100)));  // spent
    // The completed write replaces the block as a whole: its 500 bytes shrink to 100.
    EXPECT_EQ(*pc.Prog.Find(kId), Pattern(100));
}

TEST(EngineFaults, SilenceInTheMiddleOfABlockReadAbandonsIt) {
    // Frame 1 login, 2 the request, 3 the first acknowledgement: the second burst is withheld.
    Pc pc(TSimLink::Tcp, WithFaults({"silence@frame=3"}));
    pc.Prog.Set(kId, Pattern(4000));
    pc.Login();
    pc.Send(BlockReadRequest(kAddress, 0, 40, 100));
    // 4000 bytes make 20 frames, of which the first window of 8 arrives. Acknowledging frame 7
    // would normally release the next 8.
    EXPECT_EQ(pc.Replies().size(), 8u);
    pc.Send(BlockReadAck(7));
    EXPECT_TRUE(pc.Replies().empty());
    EXPECT_EQ(pc.Engine->State(), TPbxEngine::TState::Idle);
    EXPECT_EQ(pc.ReadBlock(0, 40, 100), Pattern(4000));  // the next read is whole
}

}  // namespace
}  // namespace pbx
