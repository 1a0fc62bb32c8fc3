// Every message the program sends, byte for byte, and the link framing.
#include <gtest/gtest.h>

#include "protocol/message_codec.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Hex;

// built comes from the codec when Cases() runs, while expected is typed in as hex text; an
// expectation computed by the codec itself would prove nothing.
struct FrameCase {
    const char* name;
    ByteString built;
    const char* expected;
};

// Checksums in the expectations were worked out by hand, not by FrameSum.
const ByteString kAddress = Hex("01 23 45 67 89 AB");
// Four bytes long, the length at which WholeBlockReadRequest cuts an id, so all of it shows in the
// expected frames.
const ByteString kBlockId = Hex("00 00 01 2C");

// The byte at offset 3 counts what lies between the 4-byte header and the checksum: the first
// write frame has 26 bytes of fields and 3 of data, 29 or 1D. The second address byte, 23 in
// kAddress, keeps its low nibble while the high one tells the block frames apart: 03 for a read,
// 13 for the first write, 23 for a further one, 33 for the last.
std::vector<FrameCase> Cases() {
    return {
        {"logout", LogoutFrame(), "03 01 00 02 03 00 09"},
        {"type query", PbxTypeQueryFrame(), "03 01 00 05 11 01 00 00 00 1B"},
        {"firmware query", FirmwareQueryFrame(), "02 11 00 0C 02 01 21 07 01 00 00 00 00 00 00 18 63"},
        {"login", LoginFrame(Hex("41 42 43 44")), "03 01 00 06 01 03 41 42 43 44 18"},
        {"login without password", LoginFrame(""), "03 01 00 02 01 03 0A"},
        {"block read request", BlockReadRequest(kAddress, 10, 5, 16),
         "02 11 00 16 01 03 45 67 89 AB 00 0A 00 05 00 00 00 00 00 00 00 10 00 00 00 50 7C"},
        {"block read ack", BlockReadAck(7), "02 13 00 04 00 07 00 08 28"},
        {"block write first", BlockWriteFirstFrame(kAddress, 10, 5, 16, 80, Hex("AA BB CC")),
         "02 01 00 1D 01 13 45 67 89 AB 00 0A 00 05 00 00 00 00 00 00 00 10 00 00 00 50 00 00 00 03 AA BB CC B7"},
        {"block write further", BlockWriteFurtherFrame(kAddress, 1, false, Hex("DD EE")),
         "02 01 00 08 01 23 00 01 00 02 DD EE FD"},
        {"block write last", BlockWriteFurtherFrame(kAddress, 2, true, Hex("FF")), "02 01 00 07 01 33 00 02 00 01 FF 40"},
        {"whole read request", WholeBlockReadRequest(kBlockId), "02 31 00 06 00 00 01 2C 08 00 6E"},
        {"whole read ack all done", WholeBlockReadAck(0xFFFFFFFF), "02 34 00 06 00 08 FF FF FF FF 40"},
        {"whole read ack block done", WholeBlockReadAck(2u << 16), "02 34 00 06 00 08 00 02 00 00 46"},
        {"whole read ack window", WholeBlockReadAck(1u << 16 | 8), "02 34 00 06 00 08 00 01 00 08 4D"},
        {"whole read closing", WholeBlockReadClosing(), "02 36 00 02 00 00 3A"},
        {"whole write request", WholeBlockWriteRequest(kBlockId, 20000, 2),
         "02 21 00 0C 00 00 01 2C 00 00 4E 20 00 02 08 00 D4"},
        {"whole write segment", WholeBlockWriteSegment(1, 2, true, Hex("11 22")), "02 23 00 07 00 01 00 02 01 11 22 63"},
        {"whole write empty last segment", WholeBlockWriteSegment(0, 0, false, ""), "02 23 00 05 00 00 00 00 00 2A"},
        {"whole write closing", WholeBlockWriteClosing(2), "02 25 00 04 00 00 00 02 2D"},
    };
}

// Both sides go through HexDump, so a mismatch prints as readable hex.
TEST(CodecMessages, EveryMessageByteForByte) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HexDump(c.built), HexDump(Hex(c.expected)));
        // The last byte is the sum of the others.
        EXPECT_EQ(FrameSum(c.built.substr(0, c.built.size() - 1)), ByteAt(c.built, c.built.size() - 1));
    }
}

// The sum keeps its low byte only: FF + FF + 02 is 200 in hex and gives 00. An empty string sums
// to 00 and still gets its checksum byte.
TEST(CodecMessages, AddChecksumAppendsTheSum) {
    EXPECT_EQ(AddChecksum(Hex("02 13 00 04 00 07 00 08")), Hex("02 13 00 04 00 07 00 08 28"));
    EXPECT_EQ(AddChecksum(""), Hex("00"));
    EXPECT_EQ(FrameSum(Hex("FF FF 02")), 0x00);
}

TEST(CodecMessages, AddressesAndIdsAreSizedAndNibbled) {
    // A short address is filled with 00; the second byte's high nibble is replaced.
    const ByteString r = BlockReadRequest(Hex("07 F5"), 0, 1, 2);
    // F5 becomes 05 because a read request puts 0 in the high nibble. The fill keeps the fields
    // behind a short address at their usual offsets.
    EXPECT_EQ(r.substr(4, 6), Hex("07 05 00 00 00 00"));
    EXPECT_EQ(r.size(), 27u);
    // An id is cut after 4 bytes, where an address takes 6.
    EXPECT_EQ(WholeBlockReadRequest(Hex("01 02 03 04 05 06")).substr(4, 4), Hex("01 02 03 04"));
    // Record count x record size travels in 16 bits.
    EXPECT_EQ(BlockReadRequest(kAddress, 0, 1000, 68).substr(24, 2), Hex("09 A0"));  // 68000 mod 65536
}

TEST(CodecMessages, PasswordCodingPerModel) {
    const ByteString typed = Hex("31 32 41 FF 00");
    // Models 0, 1 and 3 send the typed bytes, 2, 5 and 6 share one coding and 4 has another, both
    // keeping the length; 7 and -1 give an empty password. The FF and 00 in typed check that a
    // password is handled as bytes, not as text ended by a zero.
    struct { int model; const char* coded; } cases[] = {
        {0, "31 32 41 FF 00"}, {1, "31 32 41 FF 00"}, {3, "31 32 41 FF 00"},
        {2, "6A 69 1A A4 5B"}, {5, "6A 69 1A A4 5B"}, {6, "6A 69 1A A4 5B"},
        {4, "CE CD BE 00 FF"}, {7, ""}, {-1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(CodePassword(typed, c.model), Hex(c.coded));
    }
    // An empty coded password still makes a login frame: the body is just 01 03, so the length
    // byte is 2 and the frame 4 + 2 + 1 = 7 bytes.
    const ByteString login7 = LoginFrame(CodePassword(typed, 7));
    EXPECT_EQ(ByteAt(login7, 3), 2);
    EXPECT_EQ(login7.size(), 7u);
}

TEST(CodecMessages, RS232FillsTo132AndTcpPrefixesTheLength) {
    const ByteString request = BlockReadRequest(kAddress, 10, 5, 16);
    // The second argument asks for the fill, the third for the two-byte length in front. The fill
    // goes behind the checksum, 27 + 105 = 132, and leaves the frame's own length byte alone.
    const ByteString serial = FrameForLink(request, true, false);
    ASSERT_EQ(serial.size(), 132u);
    EXPECT_EQ(serial.substr(0, 27), request);
    EXPECT_EQ(serial.substr(27), ByteString(105, '\0'));

    const ByteString lan = FrameForLink(request, false, true);
    EXPECT_EQ(lan, Hex("00 1B") + request);
    EXPECT_EQ(FrameForLink(request, false, false), request);  // USB: as it is
    // The prefix counts the filled frame when both apply.
    EXPECT_EQ(FrameForLink(request, true, true).substr(0, 2), Hex("00 84"));

    // A longer frame is cut at 132, losing its end. WrapForLink counts all 300 bytes and writes 01
    // 2C, high byte first.
    EXPECT_EQ(FillTo132(ByteString(140, 'x')), ByteString(132, 'x'));
    EXPECT_EQ(WrapForLink(ByteString(300, 'y'), true).substr(0, 2), Hex("01 2C"));
}

// The argument decides only on the length prefix, 00 01 for the single byte 1B.
TEST(CodecMessages, WakeUpByteIsNeverFilled) {
    EXPECT_EQ(WakeUpForLink(true), Hex("00 01 1B"));
    EXPECT_EQ(WakeUpForLink(false), Hex("1B"));
}

}  // namespace
}  // namespace pbx
