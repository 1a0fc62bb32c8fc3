#include "protocol/LZW_unix_compress.h"

#include <algorithm>
#include <cstring>

namespace pbx {

namespace {

constexpr int kInitBits = 9;
constexpr int32_t kClear = 256;
constexpr int32_t kFirst = 257;  // first free code in block mode
constexpr int kMaxMaxBits = 15;
constexpr int32_t kMaxCodes = 1 << kMaxMaxBits;
// compress writes a 3-byte header; its ratio checks count those bytes, so ours
// do too, or the CLEAR points would differ from compress's.
constexpr int64_t kHeaderBytes = 3;

constexpr int32_t MaxCode(int bits) { return (int32_t(1) << bits) - 1; }

// The largest code of a width; at the widest, every code up to the table limit.
constexpr int32_t MaxCodeOf(int bits, int maxbits) { return bits == maxbits ? int32_t(1) << maxbits : MaxCode(bits); }

}  // namespace

// The encoder's hash and code tables and the decoder's string tables share
// one allocation; a coder uses only its own half of the union.
struct TLZWcompress::Tables {
    union {
        // The hash table and the code table of compress in one: each entry
        // holds the key ((byte << MaxBits) + prefix code) in its low half and
        // the string's code in its high half, so a probe is one memory access.
        // All ones marks a free entry.
        struct {
            uint64_t htab[kHashSize];
        } enc;
        struct {
            // Stack decoder (per-byte output): the string of a code is its
            // prefix code's string followed by its suffix byte.
            uint16_t prefix[kMaxCodes];
            uint8_t suffix[kMaxCodes];
            uint8_t stack[kMaxCodes];
            // Copying decoder (memory output): every string is already in the
            // output, at pos with length len.
            uint32_t pos[kMaxCodes];
            uint16_t len[kMaxCodes];
        } dec;
    };
};

// ---------------------------------------------------------------------------
// Byte I/O adaptors

struct TLZWcompress::VirtualIO {
    TLZWcompress* c;
    uint8_t First() { return c->GetByte(); }
    bool Next(int& ch) {
        if (!c->HasInput()) return false;
        ch = c->GetByte();
        return true;
    }
    void Put(uint8_t b) { c->PutByte(b); }
    void Put4(uint32_t v) {
        for (int k = 0; k < 32; k += 8) c->PutByte(uint8_t(v >> k));
    }
    bool Has() { return c->HasInput(); }
    uint8_t Get() { return c->GetByte(); }
};

namespace {

class MemorySource {
public:
    MemorySource(const uint8_t* in, std::size_t len) : p_(in), end_(in + len) {}
    uint8_t First() {
        if (p_ == end_) throw ELZWError(TLZWbuffer::GetCharMessage(0, 0));
        return *p_++;
    }
    bool Next(int& ch) {
        if (p_ == end_) return false;
        ch = *p_++;
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

class MemorySink {
public:
    MemorySink(uint8_t* out, std::size_t cap) : out_(out), cap_(cap) {}
    void Put(uint8_t b) {
        if (pos_ >= cap_) throw ELZWError(TLZWbuffer::PutCharMessage(pos_, cap_));
        out_[pos_++] = b;
    }
    void Put4(uint32_t v) {
        if (cap_ - pos_ < 4) {
            for (int k = 0; k < 32; k += 8) Put(uint8_t(v >> k));
            return;
        }
        uint8_t* p = out_ + pos_;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
        pos_ += 4;
    }
    std::size_t Pos() const { return pos_; }

private:
    uint8_t* out_;
    std::size_t cap_;
    std::size_t pos_ = 0;
};

// Packs codes least significant bit first; eight codes of the current width
// make one group of (width) bytes.
// Everything of the encoder is inlined into one function, so the compiler
// keeps its state in registers.
#define LZW_INLINE [[gnu::always_inline]] inline

template <class Sink>
class BitPacker {
public:
    explicit BitPacker(const Sink& sink) : sink_(sink) {}

    LZW_INLINE void Put(int32_t code, int bits) {
        acc_ |= uint64_t(uint32_t(code)) << nacc_;
        nacc_ += bits;
        if (nacc_ >= 32) {
            sink_.Put4(uint32_t(acc_));
            acc_ >>= 32;
            nacc_ -= 32;
        }
        totalBits_ += bits;
        inGroup_ = (inGroup_ + 1) & 7;
    }
    // Writes out the current group whole, its unused bits zero: the decoder
    // reads whole groups and drops the rest when the width changes.
    LZW_INLINE void EndGroup(int bits) {
        if (inGroup_ == 0) return;
        const int written = (inGroup_ * bits + 7) / 8;  // bytes of the group touched so far
        Flush();
        for (int i = written; i < bits; ++i) sink_.Put(0);
        totalBits_ += int64_t(8 - inGroup_) * bits;
        inGroup_ = 0;
    }
    // End of the stream: the partial group up to the next byte boundary.
    LZW_INLINE void Flush() {
        while (nacc_ > 0) {
            sink_.Put(uint8_t(acc_));
            acc_ >>= 8;
            nacc_ -= 8;
        }
        acc_ = 0;
        nacc_ = 0;
    }
    // Output bytes as compress counts them for its ratio check: the whole
    // bytes so far, header included.
    int64_t BytesOut() const { return kHeaderBytes + totalBits_ / 8; }
    const Sink& sink() const { return sink_; }

private:
    Sink sink_;
    uint64_t acc_ = 0;
    int nacc_ = 0;
    int inGroup_ = 0;
    int64_t totalBits_ = 0;
};

constexpr uint64_t kFreeSlot = ~uint64_t(0);

// The compress encoder over one input.
template <class Source, class Sink>
class Encoder {
public:
    Encoder(const Source& src, const Sink& sink, uint64_t* htab, int maxbits)
        : src_(src), out_(sink), htab_(htab), maxbits_(maxbits), maxmaxcode_(int32_t(1) << maxbits) {}

    LZW_INLINE void Run() {
        ClearTable();
        int32_t ent = src_.First();
        int c;
        while (src_.Next(c)) {
            ++inCount_;
            const uint32_t fcode = (uint32_t(c) << maxbits_) + uint32_t(ent);
            int32_t i = (int32_t(c) << kHashShift) ^ ent;
            uint64_t h = htab_[i];
            if (uint32_t(h) == fcode) {
                ent = int32_t(h >> 32);
                continue;
            }
            if (h != kFreeSlot) {
                // Secondary probe (after G. Knott), as compress.
                const int32_t disp = i == 0 ? 1 : TLZWcompress::kHashSize - i;
                do {
                    i -= disp;
                    if (i < 0) i += TLZWcompress::kHashSize;
                    h = htab_[i];
                } while (uint32_t(h) != fcode && h != kFreeSlot);
                if (h != kFreeSlot) {
                    ent = int32_t(h >> 32);
                    continue;
                }
            }
            Output(ent);
            ent = c;
            if (freeEnt_ < maxmaxcode_) {
                htab_[i] = uint64_t(uint32_t(freeEnt_++)) << 32 | fcode;
                // compress checks already at the string that fills the table.
                if (freeEnt_ >= maxmaxcode_ && inCount_ >= checkpoint_) CheckRatio();
            } else if (inCount_ >= checkpoint_) {
                CheckRatio();
            }
        }
        Output(ent);
        out_.Flush();
    }

    const Sink& sink() const { return out_.sink(); }

private:
    // compress sizes its hash shift from the table size: 35023 gives 7.
    static constexpr int kHashShift = 7;

    LZW_INLINE void ClearTable() { std::fill_n(htab_, TLZWcompress::kHashSize, kFreeSlot); }

    // Writes a code; grows the width when the next entry would not fit,
    // exactly where compress does.
    LZW_INLINE void Output(int32_t code) {
        out_.Put(code, nBits_);
        if (freeEnt_ > maxcode_) Grow();
    }
    LZW_INLINE void Grow() {
        out_.EndGroup(nBits_);
        ++nBits_;
        maxcode_ = MaxCodeOf(nBits_, maxbits_);
    }
    // Once the table is full, every kCheckGap input bytes (at the next string
    // boundary): clear it when the compression ratio has got worse. Ties keep
    // the table, as in the compress program.
    LZW_INLINE void CheckRatio() {
        checkpoint_ = inCount_ + TLZWcompress::kCheckGap;
        int64_t rat;
        const int64_t bytesOut = out_.BytesOut();
        if (inCount_ > 0x007fffff) {  // the shift would overflow in compress
            rat = bytesOut >> 8;
            rat = rat == 0 ? 0x7fffffff : inCount_ / rat;
        } else {
            rat = (inCount_ << 8) / bytesOut;
        }
        if (rat >= ratio_) {
            ratio_ = rat;
            return;
        }
        ratio_ = 0;
        ClearTable();
        freeEnt_ = kFirst;
        out_.Put(kClear, nBits_);
        out_.EndGroup(nBits_);
        nBits_ = kInitBits;
        maxcode_ = MaxCodeOf(nBits_, maxbits_);
    }

    Source src_;
    BitPacker<Sink> out_;
    uint64_t* const htab_;
    const int maxbits_;
    const int32_t maxmaxcode_;
    int nBits_ = kInitBits;
    int32_t maxcode_ = MaxCodeOf(kInitBits, maxbits_);
    int32_t freeEnt_ = kFirst;
    int64_t inCount_ = 1;
    int64_t checkpoint_ = TLZWcompress::kCheckGap;
    int64_t ratio_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Encoder

template <class Source, class Sink>
bool TLZWcompress::RunCompress(Source& src, Sink& sink) {
    Encoder<Source, Sink> enc(src, sink, tables_->enc.htab, maxBits_);
    enc.Run();
    sink = enc.sink();
    return true;
}

// ---------------------------------------------------------------------------
// Decoder

namespace {

// Reads codes from whole groups fetched through HasInput/GetByte, as compress.
template <class IO>
class GroupReader {
public:
    explicit GroupReader(IO& io) : io_(io) {}
    bool Read(int bits, int32_t& code) {
        if (offset_ + bits > size_) {
            // Next group: up to (width) bytes; a short last group holds as
            // many whole codes as fit.
            size_ = 0;
            offset_ = 0;
            while (size_ < bits * 8 && io_.Has()) {
                buf_[size_ / 8] = io_.Get();
                size_ += 8;
            }
            if (bits > size_) return false;
        }
        const int byte = offset_ >> 3;
        uint32_t v = uint32_t(buf_[byte]) | uint32_t(buf_[byte + 1]) << 8 | uint32_t(buf_[byte + 2]) << 16;
        code = int32_t((v >> (offset_ & 7)) & ((1u << bits) - 1));
        offset_ += bits;
        return true;
    }
    // Width change or CLEAR: the rest of the group is padding.
    void EndGroup(int) { offset_ = size_ = 0; }

private:
    IO& io_;
    uint8_t buf_[kMaxMaxBits + 2] = {};
    int size_ = 0;  // bits in buf_
    int offset_ = 0;
};

// Reads codes straight from a memory buffer.
class MemoryReader {
public:
    MemoryReader(const uint8_t* in, std::size_t len) : in_(in), len_(len), bitLen_(uint64_t(len) * 8) {}
    bool Read(int bits, int32_t& code) {
        if (pos_ + uint64_t(bits) > bitLen_) return false;
        const std::size_t byte = std::size_t(pos_ >> 3);
        uint32_t v;
        if (byte + 3 <= len_) {
            v = uint32_t(in_[byte]) | uint32_t(in_[byte + 1]) << 8 | uint32_t(in_[byte + 2]) << 16;
        } else {
            v = uint32_t(in_[byte]);
            if (byte + 1 < len_) v |= uint32_t(in_[byte + 1]) << 8;
        }
        code = int32_t((v >> (pos_ & 7)) & ((1u << bits) - 1));
        pos_ += uint64_t(bits);
        inGroup_ = (inGroup_ + 1) & 7;
        return true;
    }
    void EndGroup(int bits) {
        if (inGroup_ != 0) pos_ += uint64_t(8 - inGroup_) * uint64_t(bits);
        inGroup_ = 0;
    }

private:
    const uint8_t* in_;
    std::size_t len_;
    uint64_t bitLen_;
    uint64_t pos_ = 0;
    int inGroup_ = 0;
};

[[noreturn]] void BadCode(int32_t code, int32_t freeEnt, int64_t index) {
    throw ELZWError("LZW data damaged: code " + std::to_string(code) + " (code number " + std::to_string(index) +
                    ") is beyond the next free code " + std::to_string(freeEnt));
}

}  // namespace

template <class Reader, class Emitter>
bool TLZWcompress::RunDecompress(Reader& rd, Emitter& em) {
    const int maxbits = maxBits_;
    const int32_t maxmaxcode = int32_t(1) << maxbits;
    int nBits = kInitBits;
    int32_t maxcode = MaxCodeOf(nBits, maxbits);
    int32_t freeEnt = kFirst;
    int64_t index = 0;

    int32_t code;
    if (!rd.Read(nBits, code)) return false;
    if (code >= 256) {
        throw ELZWError("LZW data damaged: the first code is " + std::to_string(code) + ", not a byte");
    }
    int32_t oldcode = code;
    int finchar = em.Literal(code);

    for (;;) {
        if (freeEnt > maxcode) {
            rd.EndGroup(nBits);
            ++nBits;
            maxcode = MaxCodeOf(nBits, maxbits);
        }
        if (!rd.Read(nBits, code)) break;
        ++index;
        if (code == kClear) {
            rd.EndGroup(nBits);
            nBits = kInitBits;
            maxcode = MaxCodeOf(nBits, maxbits);
            // The code after a CLEAR is a byte; its entry lands on the unused 256.
            freeEnt = kFirst - 1;
            continue;
        }
        if (code > freeEnt) BadCode(code, freeEnt, index);
        if (code < 256) {
            finchar = em.Literal(code);
        } else {
            // code == freeEnt: the previous string plus its own first byte.
            finchar = em.String(code, freeEnt, oldcode, finchar);
        }
        if (freeEnt < maxmaxcode) {
            em.Add(freeEnt, oldcode, finchar);
            ++freeEnt;
        }
        oldcode = code;
    }
    em.Finish();
    return true;
}

namespace {

// Walks a string's prefix chain onto a stack and writes it out reversed.
template <class IO>
class StackEmitter {
public:
    StackEmitter(IO& io, uint16_t* prefix, uint8_t* suffix, uint8_t* stack)
        : io_(io), prefix_(prefix), suffix_(suffix), stack_(stack) {}
    int Literal(int32_t code) {
        io_.Put(uint8_t(code));
        return code;
    }
    int String(int32_t code, int32_t freeEnt, int32_t oldcode, int finchar) {
        uint8_t* sp = stack_;
        if (code == freeEnt) {
            *sp++ = uint8_t(finchar);
            code = oldcode;
        }
        while (code >= 256) {
            *sp++ = suffix_[code];
            code = prefix_[code];
        }
        *sp++ = uint8_t(code);
        const int first = code;
        do io_.Put(*--sp);
        while (sp > stack_);
        return first;
    }
    void Add(int32_t entry, int32_t oldcode, int finchar) {
        prefix_[entry] = uint16_t(oldcode);
        suffix_[entry] = uint8_t(finchar);
    }
    void Finish() {}

private:
    IO& io_;
    uint16_t* prefix_;
    uint8_t* suffix_;
    uint8_t* stack_;
};

// Every decoded string already stands in the output: a code's string is a copy
// of earlier output, and a new entry is the previous string extended by one
// byte, which directly follows it in the output.
class CopyEmitter {
public:
    CopyEmitter(uint8_t* out, std::size_t cap, uint32_t* pos, uint16_t* len)
        : out_(out), cap_(cap), pos_(pos), len_(len) {}
    int Literal(int32_t code) {
        if (outPos_ >= cap_) Overflow();
        out_[outPos_] = uint8_t(code);
        Advance(1);
        return code;
    }
    int String(int32_t code, int32_t freeEnt, int32_t, int) {
        const bool kwkwk = code == freeEnt;
        const std::size_t src = kwkwk ? curPos_ : pos_[code];
        const std::size_t n = kwkwk ? curLen_ + 1 : len_[code];
        if (n > cap_ - outPos_) Overflow();
        uint8_t* d = out_ + outPos_;
        const uint8_t* s = out_ + src;
        if (kwkwk) {
            // The previous string, then its own first byte.
            std::memcpy(d, s, n - 1);
            d[n - 1] = *s;
        } else if (((n + 15) & ~std::size_t(15)) <= cap_ - outPos_) {
            // Whole 16-byte chunks: each is loaded before it is stored, so the
            // n bytes wanted come from before d; the bytes past n are
            // overwritten by the strings that follow.
            for (std::size_t k = 0; k < n; k += 16) {
                uint8_t chunk[16];
                std::memcpy(chunk, s + k, 16);
                std::memcpy(d + k, chunk, 16);
            }
        } else {
            std::memcpy(d, s, n);
        }
        Advance(n);
        return *s;
    }
    void Add(int32_t entry, int32_t, int) {
        pos_[entry] = uint32_t(prevPos_);
        len_[entry] = uint16_t(prevLen_ + 1);
    }
    void Finish() {}
    std::size_t Pos() const { return outPos_; }

private:
    [[noreturn]] void Overflow() const { throw ELZWError(TLZWbuffer::PutCharMessage(cap_, cap_)); }
    void Advance(std::size_t n) {
        prevPos_ = curPos_;
        prevLen_ = curLen_;
        curPos_ = outPos_;
        curLen_ = n;
        outPos_ += n;
    }

    uint8_t* out_;
    std::size_t cap_;
    uint32_t* pos_;
    uint16_t* len_;
    std::size_t outPos_ = 0;
    std::size_t curPos_ = 0, curLen_ = 0;    // the string just written
    std::size_t prevPos_ = 0, prevLen_ = 0;  // the one before it
};

}  // namespace

// ---------------------------------------------------------------------------

TLZWcompress::TLZWcompress(int MaxBits)
    : maxBits_(std::clamp(MaxBits, kInitBits, kMaxMaxBits)), tables_(std::make_unique<Tables>()) {}

TLZWcompress::~TLZWcompress() = default;

bool TLZWcompress::Compress() {
    VirtualIO io{this};
    return RunCompress(io, io);
}

bool TLZWcompress::Decompress() {
    VirtualIO io{this};
    GroupReader<VirtualIO> rd(io);
    StackEmitter<VirtualIO> em(io, tables_->dec.prefix, tables_->dec.suffix, tables_->dec.stack);
    return RunDecompress(rd, em);
}

bool TLZWcompress::CompressMemory(const uint8_t* in, std::size_t inLen, uint8_t* out, std::size_t outCap,
                                  std::size_t* outLen) {
    MemorySource src(in, inLen);
    MemorySink sink(out, outCap);
    const bool ok = RunCompress(src, sink);
    *outLen = sink.Pos();
    return ok;
}

bool TLZWcompress::DecompressMemory(const uint8_t* in, std::size_t inLen, uint8_t* out, std::size_t outCap,
                                    std::size_t* outLen) {
    MemoryReader rd(in, inLen);
    // Entry positions are kept in 32 bits.
    CopyEmitter em(out, std::min<std::size_t>(outCap, UINT32_MAX), tables_->dec.pos, tables_->dec.len);
    const bool ok = RunDecompress(rd, em);
    *outLen = em.Pos();
    return ok;
}

// ---------------------------------------------------------------------------

TLZWbuffer::TLZWbuffer(int MaxBits) : TLZWcompress(MaxBits) {}

std::string TLZWbuffer::PutCharMessage(std::size_t pos, std::size_t size) {
    return "TLZWbuffer.putchar: out_pos>=out_buf_size: " + std::to_string(pos) + ">=" + std::to_string(size);
}

std::string TLZWbuffer::GetCharMessage(std::size_t pos, std::size_t size) {
    return "TLZWbuffer.getchar: in_pos>=in_buf_size: " + std::to_string(pos) + ">=" + std::to_string(size);
}

void TLZWbuffer::PutByte(uint8_t b) {
    if (outPos_ >= outCap_) throw ELZWError(PutCharMessage(outPos_, outCap_));
    outBuf_[outPos_++] = b;
}

uint8_t TLZWbuffer::GetByte() {
    if (inPos_ >= inLen_) throw ELZWError(GetCharMessage(inPos_, inLen_));
    return inBuf_[inPos_++];
}

bool TLZWbuffer::HasInput() { return inPos_ < inLen_; }

bool TLZWbuffer::CompressBuffer(const uint8_t* In, std::size_t InLen, std::size_t& OutLen, std::size_t OutCapacity,
                                uint8_t* Out) {
    inBuf_ = In;
    inLen_ = InLen;
    inPos_ = 0;
    outBuf_ = Out;
    outCap_ = OutCapacity;
    outPos_ = 0;
    std::size_t produced = 0;
    const bool ok = CompressMemory(In, InLen, Out, OutCapacity, &produced);
    inPos_ = InLen;
    outPos_ = produced;
    OutLen = outPos_;
    return ok;
}

bool TLZWbuffer::DecompressBuffer(const uint8_t* In, std::size_t InLen, std::size_t& OutLen,
                                  std::size_t OutCapacity, uint8_t* Out) {
    inBuf_ = In;
    inLen_ = InLen;
    inPos_ = 0;
    outBuf_ = Out;
    outCap_ = OutCapacity;
    outPos_ = 0;
    std::size_t produced = 0;
    const bool ok = DecompressMemory(In, InLen, Out, OutCapacity, &produced);
    inPos_ = InLen;
    outPos_ = produced;
    OutLen = outPos_;
    return ok;
}

}  // namespace pbx
