// Arbitrary bytes through the LZW decoder with the whole-block transfers'
// output capacity; both decoders (memory and per-byte I/O) must agree. Inputs
// up to one block also go through compress and back, with 15-bit codes and
// with narrow ones (9 to 12 bits). For an eighth of the inputs the narrow
// round trip runs on the input spun out to 21000 bytes: its table fills and
// the second ratio check (they come every 10000 bytes) can emit a CLEAR code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/LZW_unix_compress.h"

namespace {

constexpr std::size_t kBlock = 16384;

// The codec over per-byte virtual I/O with the same output limit.
class VirtualLZW : public pbx::TLZWcompress {
public:
    explicit VirtualLZW(int bits = 15) : TLZWcompress(bits) {}
    const uint8_t* in = nullptr;
    std::size_t inLen = 0, pos = 0, cap = 0;
    std::string out;

protected:
    void PutByte(uint8_t b) override {
        if (out.size() >= cap) throw pbx::ELZWError(pbx::TLZWbuffer::PutCharMessage(out.size(), cap));
        out.push_back(char(b));
    }
    uint8_t GetByte() override {
        if (pos >= inLen) throw pbx::ELZWError(pbx::TLZWbuffer::GetCharMessage(pos, inLen));
        return in[pos++];
    }
    bool HasInput() override { return pos < inLen; }
};

struct Result {
    bool ok = false;
    std::string out;
    std::string error;
};

Result Buffer(pbx::TLZWbuffer& z, bool compress, const uint8_t* data, std::size_t size, std::size_t cap) {
    Result r;
    std::vector<uint8_t> out(cap);
    std::size_t n = 0;
    try {
        r.ok = compress ? z.CompressBuffer(data, size, n, cap, out.data()) : z.DecompressBuffer(data, size, n, cap, out.data());
        if (n > cap) std::abort();
        r.out.assign(reinterpret_cast<const char*>(out.data()), n);
    } catch (const pbx::ELZWError& e) {
        r.error = e.what();
    }
    return r;
}

Result Virtual(VirtualLZW& v, bool compress, const uint8_t* data, std::size_t size, std::size_t cap) {
    Result r;
    v.in = data;
    v.inLen = size;
    v.pos = 0;
    v.cap = cap;
    v.out.clear();
    try {
        r.ok = compress ? v.Compress() : v.Decompress();
        r.out = v.out;
    } catch (const pbx::ELZWError& e) {
        r.error = e.what();
    }
    return r;
}

bool Same(const Result& a, const Result& b) { return a.ok == b.ok && a.out == b.out && a.error == b.error; }

// Compress with both paths (they must agree), then back.
void RoundTrip(pbx::TLZWbuffer& z, VirtualLZW& v, const uint8_t* data, std::size_t size) {
    // Codes never exceed 15 bits per input byte, plus group padding.
    const std::size_t room = size * 2 + 64;
    const Result packed = Buffer(z, true, data, size, room);
    if (!packed.error.empty() || !packed.ok) std::abort();
    if (!Same(packed, Virtual(v, true, data, size, room))) std::abort();
    const auto* p = reinterpret_cast<const uint8_t*>(packed.out.data());
    const Result back = Buffer(z, false, p, packed.out.size(), size);
    if (!back.ok || back.out.size() != size || std::memcmp(back.out.data(), data, size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One codec object for every input, as the communication object keeps it:
    // each call must start from a fresh state.
    static pbx::TLZWbuffer lzw(15);
    static VirtualLZW vlzw;
    static pbx::TLZWbuffer narrow[4] = {pbx::TLZWbuffer(9), pbx::TLZWbuffer(10), pbx::TLZWbuffer(11),
                                        pbx::TLZWbuffer(12)};
    static VirtualLZW vnarrow[4] = {VirtualLZW(9), VirtualLZW(10), VirtualLZW(11), VirtualLZW(12)};

    const Result fast = Buffer(lzw, false, data, size, kBlock);
    if (!Same(fast, Virtual(vlzw, false, data, size, kBlock))) std::abort();

    if (size > 0 && size <= kBlock) {
        RoundTrip(lzw, vlzw, data, size);
        const int k = data[0] % 4;
        if (size >= 8 && data[1] % 8 == 0) {
            std::vector<uint8_t> wide(21000);
            for (std::size_t i = 0; i < wide.size(); ++i) {
                wide[i] = uint8_t(data[i % size] ^ ((i / size) * 37));
            }
            RoundTrip(narrow[k], vnarrow[k], wide.data(), wide.size());
        } else {
            RoundTrip(narrow[k], vnarrow[k], data, size);
        }
    }
    return 0;
}
