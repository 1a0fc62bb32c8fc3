// The LZW codec against Debian's compress/uncompress (ncompress): our stream must
// equal theirs without the 3-byte .Z header, byte for byte, and we must decode
// theirs; plus the codec's own limits and errors.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "protocol/LZW_unix_compress.h"
#include "support/run_program.h"

namespace pbx {
namespace {

constexpr std::size_t kBlock = 16384;  // the whole-block transfers' block and output size

const uint8_t* U8(const ByteString& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// ---------------------------------------------------------------------------
// Running the codec

// Output buffer with a guard zone behind the capacity, to catch writes past it.
struct GuardedOutput {
    static constexpr std::size_t kGuard = 64;
    explicit GuardedOutput(std::size_t cap) : cap(cap), buf(cap + kGuard, char(0xA5)) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(buf.data()); }
    bool GuardIntact() const { return buf.compare(cap, kGuard, std::string(kGuard, char(0xA5))) == 0; }
    ByteString Take(std::size_t n) const { return buf.substr(0, n); }
    std::size_t cap;
    std::string buf;
};

ByteString CompressBuf(TLZWbuffer& z, const ByteString& in, std::size_t cap) {
    GuardedOutput out(cap);
    std::size_t n = 12345;
    EXPECT_TRUE(z.CompressBuffer(U8(in), in.size(), n, cap, out.data()));
    EXPECT_TRUE(out.GuardIntact());
    EXPECT_LE(n, cap);
    return out.Take(n);
}

ByteString DecompressBuf(TLZWbuffer& z, const ByteString& in, std::size_t cap, bool* ok = nullptr) {
    GuardedOutput out(cap);
    std::size_t n = 12345;
    const bool r = z.DecompressBuffer(U8(in), in.size(), n, cap, out.data());
    if (ok) *ok = r;
    EXPECT_TRUE(out.GuardIntact());
    EXPECT_LE(n, cap);
    return out.Take(n);
}

ByteString Compress(const ByteString& in, std::size_t cap = 0) {
    TLZWbuffer z(15);
    return CompressBuf(z, in, cap ? cap : in.size() + in.size() / 2 + 64);
}

ByteString Decompress(const ByteString& in, std::size_t cap, bool* ok = nullptr) {
    TLZWbuffer z(15);
    return DecompressBuf(z, in, cap, ok);
}

// The codec over its virtual per-byte I/O, as any subclass would use it.
class StringLZW : public TLZWcompress {
public:
    using TLZWcompress::TLZWcompress;
    ByteString in, out;
    std::size_t pos = 0;

protected:
    void PutByte(uint8_t b) override { out.push_back(char(b)); }
    uint8_t GetByte() override {
        if (pos >= in.size()) throw std::logic_error("read past the input");
        return uint8_t(in[pos++]);
    }
    bool HasInput() override { return pos < in.size(); }
};

ByteString CompressVirtual(const ByteString& in, int bits = 15) {
    StringLZW z(bits);
    z.in = in;
    EXPECT_TRUE(z.Compress());
    return z.out;
}

ByteString DecompressVirtual(const ByteString& in, bool* ok = nullptr) {
    StringLZW z(15);
    z.in = in;
    const bool r = z.Decompress();
    if (ok) *ok = r;
    return z.out;
}

// Packs codes of one width (9 bits unless given), least significant bit first;
// kPad fills the group of eight codes, as the encoder does after a CLEAR.
constexpr int kPad = -1;
ByteString PackCodes(const std::vector<int>& list, int bits = 9) {
    std::vector<int> codes;
    for (int c : list) {
        if (c != kPad) {
            codes.push_back(c);
        } else {
            while (codes.size() % 8) codes.push_back(0);
        }
    }
    ByteString s;
    uint32_t acc = 0;
    int n = 0;
    for (int c : codes) {
        acc |= uint32_t(c) << n;
        n += bits;
        while (n >= 8) {
            s.push_back(char(acc & 0xFF));
            acc >>= 8;
            n -= 8;
        }
    }
    if (n > 0) s.push_back(char(acc & 0xFF));
    return s;
}

// ---------------------------------------------------------------------------
// The compress program

// A private folder for the programs' input and output, removed at exit.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char tmpl[] = "/tmp/lzw_test_XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d ? d : "";
    }
    ~ScratchDir() {
        if (path.empty()) return;
        std::remove((path + "/in").c_str());
        rmdir(path.c_str());
    }
};

std::string TempDir() {
    static const ScratchDir dir;
    EXPECT_FALSE(dir.path.empty()) << "cannot make a temporary folder";
    return dir.path;
}

void WriteFile(const std::string& path, const ByteString& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), std::streamsize(data.size()));
}

// Runs a filter program (no shell) with the input on its standard input; what
// it wrote on standard output.
ByteString RunFilter(const std::vector<std::string>& argv, const ByteString& input) {
    const std::string in = TempDir() + "/in";
    WriteFile(in, input);
    test::ProgramResult r;
    try {
        r = test::RunProgram(argv[0], {argv.begin() + 1, argv.end()}, 60000, {}, in);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << e.what();
        return {};
    }
    // compress exits with 2 when its output is not smaller than the input.
    EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 2) << argv[0] << " status " << r.ExitCode << ": " << r.Err;
    return r.Out;
}

// compress's stream for the input, without the .Z header (1F 9D flags).
ByteString ProgramCompress(const ByteString& in, int bits = 15) {
    ByteString z = RunFilter({"/usr/bin/compress", "-b" + std::to_string(bits), "-c", "-f"}, in);
    EXPECT_GE(z.size(), 3u);
    EXPECT_EQ(ByteAt(z, 0), 0x1F);
    EXPECT_EQ(ByteAt(z, 1), 0x9D);
    EXPECT_EQ(ByteAt(z, 2), 0x80 | bits);  // block mode and the code width
    return z.substr(3);
}

ByteString ProgramUncompress(const ByteString& stream, int bits = 15) {
    return RunFilter({"/usr/bin/compress", "-d", "-c"}, Bytes({0x1F, 0x9D, 0x80 | bits}) + stream);
}

// Walks a code stream the way a decoder sizes its codes and reports the
// widest code width and the number of CLEAR codes, to show that a test input
// really exercises them.
struct StreamShape {
    int maxWidth = 0;
    int clears = 0;
};
StreamShape Shape(const ByteString& z, int maxbits = 15) {
    StreamShape shape;
    uint64_t bit = 0, bits = uint64_t(z.size()) * 8;
    int width = 9, inGroup = 0;
    int32_t freeEnt = 257;
    bool first = true;
    auto endGroup = [&] {
        if (inGroup) bit += uint64_t(8 - inGroup) * width;
        inGroup = 0;
    };
    for (;;) {
        if (freeEnt > (width == maxbits ? 1 << maxbits : (1 << width) - 1)) {
            endGroup();
            ++width;
        }
        if (bit + width > bits) break;
        uint32_t window = 0;
        for (uint64_t byte = bit / 8; byte < std::min<uint64_t>(bit / 8 + 3, z.size()); ++byte) {
            window |= uint32_t(ByteAt(z, byte)) << (8 * (byte - bit / 8));
        }
        const uint32_t code = (window >> (bit % 8)) & ((1u << width) - 1);
        bit += width;
        inGroup = (inGroup + 1) % 8;
        shape.maxWidth = std::max(shape.maxWidth, width);
        if (code == 256 && !first) {
            ++shape.clears;
            endGroup();
            width = 9;
            freeEnt = 256;
            continue;
        }
        if (!first && freeEnt < (1 << maxbits)) ++freeEnt;
        first = false;
    }
    return shape;
}

// ---------------------------------------------------------------------------
// Test data (deterministic)

ByteString RandomBytes(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    ByteString s(n, '\0');
    for (auto& ch : s) ch = char(rng() & 0xFF);
    return s;
}

// Text from a vocabulary; a different seed shifts the word choice.
ByteString Text(std::size_t n, uint32_t seed) {
    static const char* const kWords[] = {
        "the", "extension", "trunk", "call", "park", "pickup", "group", "number", "operator", "night",
        "day", "lunch", "mode", "ring", "voice", "mail", "transfer", "hold", "line", "port", "card",
        "system", "speed", "dial", "key", "flexible", "button", "incoming", "outgoing", "busy",
        "forward", "conference", "station", "message", "waiting", "password", "programming", "table"};
    std::mt19937 rng(seed);
    ByteString s;
    while (s.size() < n) {
        s += kWords[(rng() % 38 + seed) % 38];
        const unsigned r = rng() % 20;
        s += r == 0 ? ".\n" : r == 1 ? ", " : r == 2 ? " " + std::to_string(rng() % 1000) + " " : " ";
    }
    s.resize(n);
    return s;
}

// PBX-like record images: counted names and digit strings with 0xFF fill.
ByteString Records(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    ByteString s;
    for (uint32_t rec = 0; s.size() < n; ++rec) {
        ByteString name = "Ext " + std::to_string(100 + rec) + (rng() % 2 ? " Sales" : " Office");
        s.push_back(char(rec >> 8));
        s.push_back(char(rec));
        s.push_back(char(name.size()));
        s += name;
        s.append(24 - name.size(), char(0xFF));
        for (int i = 0; i < 16; ++i) s.push_back(i < 4 + int(rng() % 8) ? char('0' + rng() % 10) : char(0xFF));
        s.append(rng() % 3 ? 22 : 86, rec % 5 ? char(0xFF) : char(0));
    }
    s.resize(n);
    return s;
}

// Several MB whose statistics change, so that the code width reaches 15 bits
// and compress's ratio check clears the table.
ByteString LargeMix() {
    return Text(800000, 1) + RandomBytes(300000, 2) + Records(800000, 3) + Text(500000, 4) +
           ByteString(200000, char(0xFF)) + RandomBytes(150000, 5) + Text(300000, 6);
}

// ---------------------------------------------------------------------------

TEST(LZWCodec, KnownStreams) {
    struct Case {
        const char* name;
        ByteString plain;
        ByteString stream;
    } cases[] = {
        {"61 62 63", "abc", Bytes({0x61, 0xC4, 0x8C, 0x01})},
        {"one byte", "a", Bytes({0x61, 0x00})},
        {"byte 0", ByteString(1, '\0'), Bytes({0x00, 0x00})},
        {"byte FF twice", "\xFF\xFF", PackCodes({0xFF, 0xFF})},
        // Third code is the entry 257 = "aa" made by the first two bytes.
        {"aaaa", "aaaa", PackCodes({0x61, 0x101, 0x61})},
        // A code equal to the next free code: the previous string plus its
        // own first byte (KwKwK).
        {"KwKwK aaa", "aaa", PackCodes({0x61, 0x101})},
        {"KwKwK abababa", "abababa", PackCodes({0x61, 0x62, 0x101, 0x103})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compress(c.plain, kBlock), c.stream);
        EXPECT_EQ(CompressVirtual(c.plain), c.stream);
        EXPECT_EQ(Decompress(c.stream, kBlock), c.plain);
        EXPECT_EQ(DecompressVirtual(c.stream), c.plain);
        EXPECT_EQ(ProgramCompress(c.plain), c.stream);
    }
}

struct PeerCase {
    const char* name;
    std::function<ByteString()> make;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class LZWAgainstCompress : public ::testing::TestWithParam<PeerCase> {};

// Our stream equals compress's, we decode compress's, and the per-byte virtual
// I/O gives the same as the buffer path.
TEST_P(LZWAgainstCompress, SameStreamBothWays) {
    const ByteString plain = GetParam().make();
    const ByteString theirs = ProgramCompress(plain);
    // The transfers' capacity where the block fits, else room for expansion.
    const std::size_t cap = theirs.size() <= kBlock ? kBlock : theirs.size() + 16;
    const ByteString ours = Compress(plain, cap);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs) << "streams differ";
    EXPECT_TRUE(Decompress(theirs, std::max(plain.size(), kBlock)) == plain);
    if (plain.size() <= 400000) {
        EXPECT_TRUE(CompressVirtual(plain) == theirs);
        EXPECT_TRUE(DecompressVirtual(theirs) == plain);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LZWAgainstCompress,
    ::testing::Values(PeerCase{"OneByteFF", [] { return ByteString(1, char(0xFF)); }},
                      PeerCase{"ShortText", [] { return ByteString("Hello, PBX! Hello, PBX! Hello!"); }},
                      PeerCase{"Text4k", [] { return Text(4096, 7); }},
                      PeerCase{"AllByteValues", [] {
                                   ByteString s;
                                   for (int r = 0; r < 8; ++r)
                                       for (int b = 0; b < 256; ++b) s.push_back(char(r % 2 ? 255 - b : b));
                                   return s;
                               }},
                      PeerCase{"Random1000", [] { return RandomBytes(1000, 8); }},
                      PeerCase{"Random16384", [] { return RandomBytes(kBlock, 9); }},
                      PeerCase{"RunFF16384", [] { return ByteString(kBlock, char(0xFF)); }},
                      PeerCase{"RunA100k", [] { return ByteString(100000, 'a'); }},
                      PeerCase{"Records16383", [] { return Records(kBlock - 1, 10); }},
                      PeerCase{"Records16384", [] { return Records(kBlock, 11); }},
                      PeerCase{"Records16385", [] { return Records(kBlock + 1, 12); }},
                      PeerCase{"Text16384", [] { return Text(kBlock, 13); }},
                      PeerCase{"TextAndRandom300k", [] { return Text(200000, 14) + RandomBytes(100000, 15); }},
                      PeerCase{"LargeMix", LargeMix}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// The large input really reaches 15-bit codes and CLEAR codes.
TEST(LZWCodec, LargeInputReachesWidestCodesAndClears) {
    const StreamShape shape = Shape(ProgramCompress(LargeMix()));
    EXPECT_EQ(shape.maxWidth, 15);
    EXPECT_GE(shape.clears, 1);
}

// Narrower codes fill the table within a few KB, so compress's ratio check and
// its CLEARs happen often; the streams must still agree.
TEST(LZWCodec, TwelveBitCodesMatchCompress) {
    const ByteString plain = Text(150000, 16) + RandomBytes(30000, 17) + Records(150000, 18) + Text(50000, 19);
    const ByteString theirs = ProgramCompress(plain, 12);
    EXPECT_EQ(Shape(theirs, 12).maxWidth, 12);
    EXPECT_GE(Shape(theirs, 12).clears, 2);
    TLZWbuffer z(12);
    EXPECT_EQ(z.MaxBits(), 12);
    const ByteString ours = CompressBuf(z, plain, plain.size() * 2);
    EXPECT_TRUE(ours == theirs);
    EXPECT_TRUE(DecompressBuf(z, theirs, plain.size()) == plain);
}

TEST(LZWCodec, MaxBitsAboveFifteenIsLowered) {
    TLZWbuffer z(16);
    EXPECT_EQ(z.MaxBits(), 15);
    const ByteString plain = Text(300000, 20);
    EXPECT_TRUE(CompressBuf(z, plain, plain.size()) == ProgramCompress(plain, 15));
}

// A stream cut anywhere, also inside a group of codes, decodes as far as its
// whole codes go: a prefix of the data, growing with the cut, and (at a sample
// of cuts, as running the program is slow) exactly what uncompress makes of it.
TEST(LZWCodec, CutStreamDecodesLikeUncompress) {
    const ByteString plain = Text(2500, 21);
    const ByteString stream = ProgramCompress(plain);
    ASSERT_GT(Shape(stream).maxWidth, 9);
    TLZWbuffer z(15);
    StringLZW v(15);
    std::size_t previous = 0;
    for (std::size_t len = 0; len <= stream.size(); ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        const ByteString cut = stream.substr(0, len);
        bool ok = false;
        const ByteString ours = DecompressBuf(z, cut, kBlock, &ok);
        EXPECT_EQ(ok, len >= 2);  // 9 bits make the first code
        EXPECT_EQ(plain.compare(0, ours.size(), ours), 0);
        EXPECT_GE(ours.size(), previous);
        previous = ours.size();
        v.in = cut;
        v.pos = 0;
        v.out.clear();
        EXPECT_EQ(v.Decompress(), ok);
        EXPECT_TRUE(v.out == ours);
        if (len < 12 || len % 31 == 0 || len == stream.size()) {
            EXPECT_TRUE(ours == ProgramUncompress(cut));
        }
    }
    EXPECT_EQ(previous, plain.size());
}

// ---------------------------------------------------------------------------
// Limits and errors

template <class F>
void ExpectLZWError(F f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const ELZWError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(LZWCodec, CompressOfEmptyInputRaisesGetchar) {
    TLZWbuffer z(15);
    uint8_t out[16];
    std::size_t n = 0;
    ExpectLZWError([&] { z.CompressBuffer(nullptr, 0, n, sizeof out, out); },
                   "TLZWbuffer.getchar: in_pos>=in_buf_size: 0>=0");
}

TEST(LZWCodec, RandomBlockOverflowsTheBlockCapacity) {
    TLZWbuffer z(15);
    GuardedOutput out(kBlock);
    std::size_t n = 0;
    const ByteString random = RandomBytes(kBlock, 22);
    ExpectLZWError([&] { z.CompressBuffer(U8(random), random.size(), n, kBlock, out.data()); },
                   "TLZWbuffer.putchar: out_pos>=out_buf_size: 16384>=16384");
    EXPECT_TRUE(out.GuardIntact());
    // A block of one repeated byte shrinks to a few hundred bytes.
    EXPECT_LT(CompressBuf(z, ByteString(kBlock, char(0xFF)), kBlock).size(), 400u);
}

// Exactly the capacity may be produced, never a byte more, in both directions.
TEST(LZWCodec, CapacityIsExact) {
    const ByteString plains[] = {"abc", Records(5000, 23), Text(kBlock, 24), RandomBytes(3000, 25)};
    for (const auto& plain : plains) {
        TLZWbuffer z(15);
        const ByteString packed = CompressBuf(z, plain, plain.size() * 2);
        EXPECT_TRUE(CompressBuf(z, plain, packed.size()) == packed);
        const std::size_t tight = packed.size() - 1;
        GuardedOutput out(tight);
        std::size_t n = 0;
        ExpectLZWError([&] { z.CompressBuffer(U8(plain), plain.size(), n, tight, out.data()); },
                       TLZWbuffer::PutCharMessage(tight, tight));
        EXPECT_TRUE(out.GuardIntact());

        EXPECT_TRUE(DecompressBuf(z, packed, plain.size()) == plain);
        GuardedOutput back(plain.size() - 1);
        ExpectLZWError([&] { z.DecompressBuffer(U8(packed), packed.size(), n, plain.size() - 1, back.data()); },
                       TLZWbuffer::PutCharMessage(plain.size() - 1, plain.size() - 1));
        EXPECT_TRUE(back.GuardIntact());
    }
}

TEST(LZWCodec, InputWithoutAWholeCodeDecodesToNothing) {
    for (const ByteString& in : {ByteString(), ByteString("\x61"), ByteString("\xFF")}) {
        bool ok = true;
        EXPECT_EQ(Decompress(in, kBlock, &ok), "");
        EXPECT_FALSE(ok);
        ok = true;
        EXPECT_EQ(DecompressVirtual(in, &ok), "");
        EXPECT_FALSE(ok);
    }
}

// Codes a compress stream cannot hold stop the decoder with an error.
TEST(LZWCodec, ImpossibleCodesAreErrors) {
    const std::vector<int> streams[] = {
        {0x100},               // CLEAR as the first code
        {0x101},               // the first code is not a byte
        {0x61, 0x102},         // beyond the next free code (257)
        {0x61, 0x62, 0x1FF},   // far beyond
        {0x61, 0x100, kPad, 0x101},  // after a CLEAR a byte must come
    };
    for (const auto& codes : streams) {
        const ByteString in = PackCodes(codes);
        SCOPED_TRACE(in);
        TLZWbuffer z(15);
        GuardedOutput out(kBlock);
        std::size_t n = 0;
        EXPECT_THROW(z.DecompressBuffer(U8(in), in.size(), n, kBlock, out.data()), ELZWError);
        EXPECT_TRUE(out.GuardIntact());
        StringLZW v(15);
        v.in = in;
        EXPECT_THROW(v.Decompress(), ELZWError);
    }
    // A CLEAR and a byte after it are fine; the table starts again at 257.
    EXPECT_EQ(Decompress(PackCodes({0x61, 0x62, 0x100, kPad, 0x63, 0x64, 0x101}), kBlock), "abcdcd");
}

// Every call starts from a fresh state, also after an exception.
TEST(LZWCodec, EveryCallIsIndependent) {
    const ByteString a = Text(kBlock, 26), b = Records(kBlock, 27), r = RandomBytes(kBlock, 28);
    const ByteString pa = Compress(a, kBlock), pb = Compress(b, kBlock);
    TLZWbuffer z(15);
    GuardedOutput out(kBlock);
    std::size_t n = 0;
    EXPECT_TRUE(CompressBuf(z, b, kBlock) == pb);
    EXPECT_THROW(z.CompressBuffer(U8(r), r.size(), n, kBlock, out.data()), ELZWError);
    EXPECT_TRUE(CompressBuf(z, a, kBlock) == pa);
    EXPECT_THROW(z.DecompressBuffer(U8(pa), pa.size(), n, 100, out.data()), ELZWError);
    EXPECT_TRUE(DecompressBuf(z, pb, kBlock) == b);
    EXPECT_TRUE(DecompressBuf(z, pa, kBlock) == a);
}

// Arbitrary bytes either decode or raise the codec's error; nothing is written
// past the output.
TEST(LZWCodec, GarbageNeverWritesPastTheOutput) {
    std::mt19937 rng(29);
    TLZWbuffer z(15);  // one codec for all: every call starts afresh
    for (int i = 0; i < 300; ++i) {
        ByteString in = RandomBytes(1 + rng() % 600, 1000 + i);
        if (i % 3 == 0) in[0] = char(rng() % 2);  // a byte code first, so decoding goes further
        const std::size_t cap = 1 + rng() % 2000;
        GuardedOutput out(cap);
        std::size_t n = 0;
        try {
            z.DecompressBuffer(U8(in), in.size(), n, cap, out.data());
            EXPECT_LE(n, cap);
        } catch (const ELZWError&) {
        }
        EXPECT_TRUE(out.GuardIntact());
    }
}

}  // namespace
}  // namespace pbx
