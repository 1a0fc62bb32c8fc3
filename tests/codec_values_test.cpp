// Value encodings inside PBX record bytes (1-based positions).
#include <gtest/gtest.h>

#include "protocol/record_values.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Hex;

TEST(RecordValues, BigEndianNumbers) {
    EXPECT_EQ(BEWord(0x1234), Hex("12 34"));
    EXPECT_EQ(BELong(0x89ABCDEF), Hex("89 AB CD EF"));
    const ByteString b = Hex("12 34 56 78 9A");
    EXPECT_EQ(GetBEWord(b, 1), 0x1234);
    EXPECT_EQ(GetBEWord(b, 4), 0x789A);
    EXPECT_EQ(GetBELong(b, 2), 0x3456789Au);
}

TEST(RecordValues, OutOfRangePositionsGiveZeroAndChangeNothing) {
    const ByteString two = Hex("AB CD");
    EXPECT_EQ(GetBEWord(two, 2), 0);  // 2 is not below the length
    EXPECT_EQ(GetBEWord(two, 1), 0xABCD);
    EXPECT_EQ(GetBEWord(two, 0), 0);
    EXPECT_EQ(GetBEWord(two, -5), 0);
    EXPECT_EQ(GetBEWord("", 1), 0);
    // A long number that is not wholly present reads as 0.
    const ByteString five = Hex("01 02 03 04 05");
    EXPECT_EQ(GetBELong(five, 2), 0x02030405u);
    EXPECT_EQ(GetBELong(five, 3), 0u);
    EXPECT_EQ(GetBELong(five, 0), 0u);
    EXPECT_EQ(GetBELong(five, 1000), 0u);

    ByteString b = Hex("00 00 00");
    PutBEWord(b, 2, 0xBEEF);
    EXPECT_EQ(b, Hex("00 BE EF"));
    for (int p : {3, 4, 0, -1}) {
        ByteString c = Hex("00 00 00");
        PutBEWord(c, p, 0xBEEF);
        EXPECT_EQ(c, Hex("00 00 00")) << p;
    }
}

TEST(RecordValues, SetNibble) {
    EXPECT_EQ(SetNibble(0xAB, 0x3, true), 0x3B);
    EXPECT_EQ(SetNibble(0xAB, 0x3, false), 0xA3);
    EXPECT_EQ(SetNibble(0xAB, 0xF7, false), 0xA7);
    EXPECT_EQ(SetNibble(0x0B, 0x1F, true), 0xFB);  // only 8 bits survive
}

TEST(RecordValues, CountedTextRead) {
    const ByteString f = Hex("05 41 42 43 44 45");
    EXPECT_EQ(ReadCountedText(f, 1, 3), "ABC");
    EXPECT_EQ(ReadCountedText(f, 1, 10), "ABCDE");
    EXPECT_EQ(ReadCountedText(Hex("00 41 42"), 1, 5), "");
    EXPECT_EQ(ReadCountedText(f, 6, 5), "");   // p not below the length
    EXPECT_EQ(ReadCountedText(f, 0, 5), "");
    // A length byte larger than the bytes present reads what is there.
    EXPECT_EQ(ReadCountedText(Hex("FF 41 42"), 1, 255), "AB");
    // Control characters and spaces at both ends go; 0xFF fill stays (it is not below 33).
    EXPECT_EQ(ReadCountedText(Hex("06 20 41 00 42 0D 20"), 1, 10), Hex("41 00 42"));
}

TEST(RecordValues, CountedTextWrite) {
    const ByteString six(6, '\0');
    EXPECT_EQ(WriteCountedText(six, "ABC", 1, 6), Hex("03 41 42 43 FF FF"));
    EXPECT_EQ(WriteCountedText(six, "ABC", 1, 3), Hex("03 41 42 00 00 00"));
    EXPECT_EQ(WriteCountedText(six, "", 2, 3), Hex("00 00 FF FF 00 00"));
    EXPECT_EQ(WriteCountedText(six, "AB", 5, 2), Hex("00 00 00 00 02 41"));
    EXPECT_EQ(WriteCountedText(six, "AB", 5, 3), six);  // does not fit
    EXPECT_EQ(WriteCountedText(six, "AB", 0, 2), six);
    // Written too long, read back with a cap below the width: never past the field.
    const ByteString rec = WriteCountedText(Hex("00 00 00 00 07 07"), "ABCDEFG", 1, 4);
    EXPECT_EQ(rec, Hex("07 41 42 43 07 07"));
    EXPECT_EQ(ReadCountedText(rec, 1, 3), "ABC");
    ByteString text300(300, 'x');
    EXPECT_EQ(ByteAt(WriteCountedText(ByteString(10, '\0'), text300, 1, 10), 0), 300 % 256);
}

TEST(RecordValues, ExtractField) {
    EXPECT_EQ(ExtractField("Address,Port", ",", 2), "Port");
    EXPECT_EQ(ExtractField("Address,Port", ",", 1), "Address");
    EXPECT_EQ(ExtractField("Address,Port", ",", 3), "");
    EXPECT_EQ(ExtractField("", ",", 1), "");
    EXPECT_EQ(ExtractField("a,,c", ",", 2), "");
    EXPECT_EQ(ExtractField("a,,c", ",", 3), "c");
    EXPECT_EQ(ExtractField("a;b,c", ",;", 3), "c");
    EXPECT_EQ(ExtractField("a,b", ",", 0), "");
}

}  // namespace
}  // namespace pbx
