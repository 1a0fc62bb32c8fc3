// Recognising PBX replies: the frame rule over the ring, the block read reply
// data, and the PBX-side builders and parsers checked against the program's side.
#include <gtest/gtest.h>

#include <vector>

#include "link/circular_pointer.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Hex;

// A ring with bytes written at a chosen start.
struct Ring {
    // storage is declared before the pointers because members are initialised in this order and
    // start is built on storage.data(). start stays at the first byte put while write moves on, so
    // the pair bounds what FrameLengthAt may look at.
    std::vector<uint8_t> storage;
    TCircularPChar start, write;
    Ring(std::size_t size, std::size_t at) : storage(size, 0), start(storage.data(), size), write(start) {
        start.SetIndex(at);
        // write was copied from start before the index was set, so it has to be copied again;
        // equal pointers mean an empty ring.
        write = start;
    }
    void Put(const ByteString& bytes) {
        for (unsigned char c : bytes) write.PutChar(c);
    }
};

TEST(FrameRecognition, CompleteFrameAcrossTheWrap) {
    const ByteString frame = BlockReadAck(7);
    // The 9 bytes of the ack take indexes 60 to 63 and then 0 to 4, so both the length and the sum
    // must be worked out across the end of the storage.
    Ring ring(64, 60);
    ring.Put(frame);
    EXPECT_EQ(FrameLengthAt(ring.start, ring.write), frame.size());
}

TEST(FrameRecognition, NeedsEveryByteAndTheRightSum) {
    const ByteString frame = BuildLoginReply(true);
    // Every shorter piece, from nothing up to one byte missing, must give 0, the answer for "no
    // frame yet". Starting at 8190 puts the third byte and all later ones behind the wrap.
    for (std::size_t cut = 0; cut < frame.size(); ++cut) {
        Ring ring(8192, 8190);
        ring.Put(frame.substr(0, cut));
        EXPECT_EQ(FrameLengthAt(ring.start, ring.write), 0u) << cut;
    }
    ByteString bad = frame;
    // Adding 1 makes the checksum wrong whatever it was, since the cast turns FF into 00.
    bad.back() = static_cast<char>(ByteAt(bad, bad.size() - 1) + 1);
    Ring ring(8192, 0);
    ring.Put(bad);
    EXPECT_EQ(FrameLengthAt(ring.start, ring.write), 0u);
}

// FrameLengthAt judges only the position it is given and returns 0 for a stray byte just as for an
// unfinished frame. Moving past the byte is up to the caller; one step on, the 9-byte ack is
// found.
TEST(FrameRecognition, StrayByteIsNotResynchronised) {
    Ring ring(8192, 0);
    ring.Put(Hex("55") + BlockReadAck(1));
    EXPECT_EQ(FrameLengthAt(ring.start, ring.write), 0u);
    TCircularPChar after = ring.start;
    after.Advance(1);
    EXPECT_EQ(FrameLengthAt(after, ring.write), 9u);
}

TEST(FrameRecognition, LengthComesFromOffset3Alone) {
    // Offset 2 is not read: a frame with 01 there is still n + 5 bytes long.
    Ring ring(8192, 0);
    // The length byte is 02, so the frame is 2 + 5 = 7 bytes and the trailing 99 is left out. Were
    // offset 2 taken as a high byte, 0102 hex would ask for 263 bytes and the result would be 0.
    ring.Put(AddChecksum(Hex("02 33 01 02 00 00")) + Hex("99"));
    EXPECT_EQ(FrameLengthAt(ring.start, ring.write), 7u);
}

TEST(ReplyData, KindsLocateTheirData) {
    // start is the offset of the first data byte, which differs by kind: kind 0 has data right
    // behind the 4-byte header, while the others have more fields in between.
    struct { int kind; std::size_t start; } cases[] = {{0, 4}, {1, 15}, {2, 11}, {3, 11}};
    const ByteString data = Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const ByteString f = BuildBlockReadReply(c.kind, 19, data);
        EXPECT_EQ(ReplyKind(f), c.kind);
        const TReplyData d = ExtractData_read(f);
        EXPECT_EQ(d.Start, c.start);
        EXPECT_EQ(d.Length, data.size());
        EXPECT_EQ(ExtractReplyData(f), data);
        // Kind 0 has no room for a reply number between header and data, so the 19 passed to the
        // builder is not checked there.
        if (c.kind) {
            EXPECT_EQ(ReplyNumber(f), 19);
        }
    }
    EXPECT_EQ(BuildBlockReadReply(3, 0, data).size(), 32u);  // 11 + 20 + 1
}

TEST(ReplyData, DamagedFramesRaiseTheTwoErrors) {
    const ByteString kind3 = BuildBlockReadReply(3, 1, ByteString(20, 'a'));
    // kind3 is 32 bytes long, so 33 and 31 both disagree with its data length. An unknown kind
    // gets the same message as a wrong length, and so does a kind 1 frame of 9 bytes, which ends
    // before offset 15 where its data would start. Below 7 bytes the kind cannot be read, which
    // has its own message.
    struct { const char* name; ByteString frame; const char* message; } cases[] = {
        {"one byte too long", kind3 + Hex("00"), "ExtractData_read: DataLen error"},
        {"one byte short", kind3.substr(0, 31), "ExtractData_read: DataLen error"},
        {"six bytes", Hex("02 12 00 01 00 15"), "ExtractData_read: length<7"},
        {"empty", "", "ExtractData_read: length<7"},
        {"kind 4", AddChecksum(Hex("02 12 00 04 00 00 40 00")), "ExtractData_read: DataLen error"},
        {"kind 1 too short for its length byte", AddChecksum(Hex("02 12 00 03 00 00 10 00")),
         "ExtractData_read: DataLen error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is compared in the handler because EXPECT_THROW would check the type only.
        try {
            ExtractData_read(c.frame);
            ADD_FAILURE() << "no exception";
        } catch (const EExtractDataRead& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // ReplyKind answers -1 for the six bytes that make ExtractData_read throw.
    EXPECT_EQ(ReplyKind(Hex("02 12 00 01 00 15")), -1);
    // One damaged reply fails the whole join, even with a good one before it; no partial data
    // comes back.
    EXPECT_THROW(JoinReplyData({BuildBlockReadReply(1, 0, "ab"), kind3 + Hex("00")}), std::runtime_error);
}

TEST(ReplyData, JoinKeepsListOrder) {
    // The three kinds have their data at offsets 15, 11 and 11, so each piece must be taken out by
    // its own kind before joining.
    EXPECT_EQ(JoinReplyData({BuildBlockReadReply(1, 0, "abc"), BuildBlockReadReply(2, 1, "de"),
                             BuildBlockReadReply(3, 2, "f")}),
              "abcdef");
    EXPECT_EQ(JoinReplyData({}), "");
}

TEST(PbxReplies, RecognisedByTheProgramsSide) {
    const ByteString login = BuildLoginReply(true);
    EXPECT_EQ(login.size(), 48u);
    EXPECT_TRUE(IsLoginReply(login));
    EXPECT_FALSE(IsLoginRefused(login));
    EXPECT_TRUE(IsLoginRefused(BuildLoginReply(false)));
    EXPECT_TRUE(IsWholeFrame(login));

    const ByteString fw = BuildFirmwareReply("PCMPR");
    EXPECT_EQ(fw.size(), 36u);
    EXPECT_TRUE(IsFirmwareReply(fw));
    EXPECT_EQ(FirmwareTextOf(fw), "PCMPR");
    // A space inside the text does not end it.
    EXPECT_EQ(FirmwareTextOf(BuildFirmwareReply("AB CD")), "AB CD");
    EXPECT_FALSE(IsFirmwareReply(fw.substr(0, 35)));

    EXPECT_TRUE(IsPbxTypeReply(BuildPbxTypeReply("")));
    EXPECT_EQ(BuildPbxTypeReply("").size(), 9u);

    // An ack counts only for the number asked about, and only at its exact length: one byte more
    // and it is refused.
    EXPECT_TRUE(IsBlockWriteAck(BuildBlockWriteAck(47), 47));
    EXPECT_FALSE(IsBlockWriteAck(BuildBlockWriteAck(47), 48));
    EXPECT_FALSE(IsBlockWriteAck(BuildBlockWriteAck(47) + Hex("00"), 47));

    TWholeReadAnswer answer;
    // 40000 does not fit a signed 16-bit number, so a length handled that way would show here.
    ASSERT_TRUE(ParseWholeBlockReadAnswer(BuildWholeBlockReadAnswer(3, 40000), answer));
    EXPECT_EQ(answer.Blocks, 3);
    EXPECT_EQ(answer.TotalLength, 40000u);
    EXPECT_EQ(BuildWholeBlockReadAnswer(3, 40000).size(), 13u);

    TWholeReadSegment seg;
    ASSERT_TRUE(ParseWholeBlockReadSegment(BuildWholeBlockReadSegment(2, 5, true, "xyz"), seg));
    EXPECT_EQ(seg.Block, 2);
    EXPECT_EQ(seg.Segment, 5);
    EXPECT_TRUE(seg.Last);
    EXPECT_EQ(seg.Data, "xyz");
    // seg is used again on purpose of the check below: Last was true and must be overwritten with
    // false. 120 data bytes are the most a segment takes.
    ASSERT_TRUE(ParseWholeBlockReadSegment(BuildWholeBlockReadSegment(0, 0, false, ByteString(120, 'q')), seg));
    EXPECT_FALSE(seg.Last);
    EXPECT_EQ(seg.Data.size(), 120u);
    // The builder throws at 121 bytes, so the next frame is put together by hand. Its length byte
    // 7E is 126, 5 bytes of fields and 121 of data, which leaves the data size as the reason for
    // refusal.
    EXPECT_THROW(BuildWholeBlockReadSegment(0, 0, false, ByteString(121, 'q')), std::invalid_argument);
    // 121 data bytes in a hand-made frame are refused by the program.
    EXPECT_FALSE(ParseWholeBlockReadSegment(AddChecksum(Hex("02 33 00 7E 00 00 00 00 01") + ByteString(121, 'q')), seg));

    EXPECT_TRUE(IsWholeBlockReadEnd(BuildWholeBlockReadEnd()));
    EXPECT_TRUE(IsWholeBlockWriteAnswer(BuildWholeBlockWriteAnswer()));
    EXPECT_TRUE(IsWholeBlockWriteFinalAnswer(BuildWholeBlockWriteFinalAnswer()));
    uint32_t v = 0;
    ASSERT_TRUE(ParseWholeBlockWriteAck(BuildWholeBlockWriteAck(0x00020000), v));
    EXPECT_EQ(v, 0x00020000u);
    // The answer to a write request must not pass for an ack.
    EXPECT_FALSE(ParseWholeBlockWriteAck(BuildWholeBlockWriteAnswer(), v));
}

TEST(PbxReplies, KindZeroMustReadAsKindZero) {
    // Kind 0 data starts at offset 4, so its third byte lands on offset 6, where the kind is read.
    // 10 there would make the reply look like kind 1, and the builder refuses it.
    EXPECT_THROW(BuildBlockReadReply(0, 0, Hex("00 00 10 00")), std::invalid_argument);
    // The length byte at offset 3 can say 255 at most, so a frame ends at 260 bytes: 11 + 248 + 1
    // for kind 2 and 15 + 244 + 1 for kind 1.
    EXPECT_THROW(BuildBlockReadReply(2, 0, ByteString(249, 'a')), std::invalid_argument);
    EXPECT_NO_THROW(BuildBlockReadReply(2, 0, ByteString(248, 'a')));
    EXPECT_NO_THROW(BuildBlockReadReply(1, 0, ByteString(244, 'a')));
    EXPECT_THROW(BuildBlockReadReply(1, 0, ByteString(245, 'a')), std::invalid_argument);
}

TEST(PbxRequests, ParsersInvertTheProgramsBuilders) {
    ByteString pw;
    ASSERT_TRUE(ParseLoginFrame(LoginFrame("secret"), pw));
    EXPECT_EQ(pw, "secret");
    EXPECT_TRUE(IsLogoutFrame(LogoutFrame()));
    EXPECT_TRUE(IsPbxTypeQuery(PbxTypeQueryFrame()));
    EXPECT_TRUE(IsFirmwareQuery(FirmwareQueryFrame()));

    TBlockReadRequest rr;
    // The F in F3 is lost in building, so the parser returns 03: the address comes back as it was
    // sent, not as it was passed in.
    ASSERT_TRUE(ParseBlockReadRequest(BlockReadRequest(Hex("01 F3 45 67 89 AB"), 10, 5, 16), rr));
    EXPECT_EQ(rr.Address, Hex("01 03 45 67 89 AB"));
    EXPECT_EQ(rr.FirstRecord, 10);
    EXPECT_EQ(rr.RecordCount, 5);
    EXPECT_EQ(rr.RecordSize, 16);
    EXPECT_EQ(rr.TotalBytes, 80);
    // Both frames start with 02 11, so the parser has to look further than the header.
    EXPECT_FALSE(ParseBlockReadRequest(FirmwareQueryFrame(), rr));
    uint16_t n = 0;
    // Two different bytes, so a swapped byte order would give 0201.
    ASSERT_TRUE(ParseBlockReadAck(BlockReadAck(0x0102), n));
    EXPECT_EQ(n, 0x0102);

    TBlockWriteFrame wf;
    // The frame announces 4 x 5 = 20 bytes but carries only 5; the rest would follow in further
    // frames.
    ASSERT_TRUE(ParseBlockWriteFrame(BlockWriteFirstFrame(Hex("01 23 45 67 89 AB"), 3, 4, 5, 20, "hello"), wf));
    EXPECT_TRUE(wf.First);
    EXPECT_EQ(wf.Address, Hex("01 13 45 67 89 AB"));
    EXPECT_EQ(wf.FirstRecord, 3);
    EXPECT_EQ(wf.RecordCount, 4);
    EXPECT_EQ(wf.RecordSize, 5);
    EXPECT_EQ(wf.TotalBytes, 20);
    EXPECT_EQ(wf.Data, "hello");
    // A further frame carries a number and data but no record fields. wf is used again, so First
    // must be reset by the parser.
    ASSERT_TRUE(ParseBlockWriteFrame(BlockWriteFurtherFrame(Hex("01 23 45 67 89 AB"), 9, true, "xy"), wf));
    EXPECT_FALSE(wf.First);
    EXPECT_TRUE(wf.Last);
    EXPECT_EQ(wf.Number, 9);
    EXPECT_EQ(wf.Data, "xy");
    EXPECT_FALSE(ParseBlockWriteFrame(LoginFrame("x"), wf));

    ByteString id;
    ASSERT_TRUE(ParseWholeBlockReadRequest(WholeBlockReadRequest(Hex("00 00 01 2C")), id));
    EXPECT_EQ(id, Hex("00 00 01 2C"));
    uint32_t v = 0;
    ASSERT_TRUE(ParseWholeBlockReadAck(WholeBlockReadAck(0xFFFFFFFF), v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_TRUE(IsWholeBlockReadClosing(WholeBlockReadClosing()));

    TWholeBlockWriteRequest wr;
    ASSERT_TRUE(ParseWholeBlockWriteRequest(WholeBlockWriteRequest(Hex("00 00 01 2C"), 20000, 2), wr));
    EXPECT_EQ(wr.ImageLength, 20000u);
    EXPECT_EQ(wr.Blocks, 2);
    TWholeBlockWriteSegment ws;
    ASSERT_TRUE(ParseWholeBlockWriteSegment(WholeBlockWriteSegment(1, 7, true, "abc"), ws));
    EXPECT_EQ(ws.Block, 1);
    EXPECT_EQ(ws.Segment, 7);
    // A write segment says whether more follow, a read segment whether it is the last, so the same
    // true means opposite things to the two builders.
    EXPECT_TRUE(ws.More);
    EXPECT_EQ(ws.Data, "abc");
    uint16_t blocks = 0;
    ASSERT_TRUE(ParseWholeBlockWriteClosing(WholeBlockWriteClosing(2), blocks));
    EXPECT_EQ(blocks, 2);
}

}  // namespace
}  // namespace pbx
