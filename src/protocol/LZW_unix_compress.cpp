/*
 * Runs the LZW encoder and decoder over two kinds of input and output: virtual byte calls, or
 * plain memory buffers. Adapter types give each kind the interface the coder templates expect, so
 * both share one encoder and one decode loop. Calls on one object reuse its table memory and the
 * generation number beside it, so an object can run only one coding at a time. A buffer call
 * records its buffers, runs a memory coder and hands back the length produced.
 */
#include "protocol/LZW_unix_compress.h"

#include <algorithm>
#include <climits>

#include "protocol/LZW_unix_compress_decoder.h"
#include "protocol/LZW_unix_compress_encoder.h"
#include "protocol/LZW_unix_compress_format.h"

namespace pbx {

using namespace lzw;

// The encoder's hash table and the decoder's string tables share one
// allocation; a coder uses only its own part of the union.
struct TLZWcompress::Tables {
    // Generation of the hash table's valid entries (1..255); 0 when the
    // memory holds something else (the decoder's tables).
    uint32_t generation = 0;
    // Decoding leaves bytes here that could pass for live hash entries, so generation must be 0
    // before the dec part is written; the next encoder run then wipes the hash table instead of
    // just moving to a new generation.
    union {
        struct {
            uint64_t htab[kHashSize];
        } enc;
        struct {
            // Per-byte output: the string of a code is its prefix code's
            // string followed by its suffix byte.
            uint16_t prefix[kMaxCodes];
            uint8_t suffix[kMaxCodes];
            uint8_t stack[kMaxCodes];
            // Memory output: every string stands in the output at pos, len long.
            uint32_t pos[kMaxCodes];
            uint16_t len[kMaxCodes];
        } dec;
    };
};

// The virtual byte I/O as source and sink of the coders.
struct TLZWcompress::VirtualIO {
    static constexpr bool kContiguous = false;
    TLZWcompress* c;
    int64_t count = 0;  // bytes read
    std::size_t written = 0;

    uint8_t First() {
        const uint8_t b = c->GetByte();
        count = 1;
        return b;
    }
    bool Next(int& ch) {
        if (!c->HasInput()) return false;
        ch = c->GetByte();
        ++count;
        return true;
    }
    int64_t Count() const { return count; }
    bool Has() { return c->HasInput(); }
    uint8_t Get() { return c->GetByte(); }
    void Put(uint8_t b) {
        c->PutByte(b);
        ++written;
    }
    std::size_t Pos() const { return written; }
};

namespace {

class MemorySource {
public:
    static constexpr bool kContiguous = true;
    MemorySource(const uint8_t* in, std::size_t len) : begin_(in), p_(in), end_(in + len) {}
    // The encoder reads its first byte unconditionally.
    uint8_t First() {
        if (p_ == end_) throw ELZWError(TLZWbuffer::GetCharMessage(0, 0));
        return *p_++;
    }
    int64_t Count() const { return p_ - begin_; }
    const uint8_t* Cursor() const { return p_; }
    const uint8_t* End() const { return end_; }
    // The encoder's memory loop advances its own pointer and stores it back here before a ratio
    // check, because Count measures from p_.
    void SetCursor(const uint8_t* p) { p_ = p; }

private:
    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;
};

class MemorySink {
public:
    static constexpr bool kContiguous = true;
    MemorySink(uint8_t* out, std::size_t cap) : out_(out), cap_(cap) {}
    void Put(uint8_t b) {
        // Testing before the store keeps pos_ at or below cap_; Room relies on that, as its
        // unsigned subtraction would otherwise wrap.
        if (pos_ >= cap_) throw ELZWError(TLZWbuffer::PutCharMessage(pos_, cap_));
        out_[pos_++] = b;
    }
    std::size_t Pos() const { return pos_; }
    std::size_t Room() const { return cap_ - pos_; }
    uint8_t* Cursor() const { return out_ + pos_; }
    // The bit packer may store 8 bytes but advances only past the finished ones: with 10 pending
    // bits the cursor moves by 1 and the next store rewrites the rest.
    void SetCursor(uint8_t* p) { pos_ = std::size_t(p - out_); }

private:
    uint8_t* out_;
    std::size_t cap_;
    std::size_t pos_ = 0;
};

}  // namespace

TLZWcompress::TLZWcompress(int MaxBits)
    : maxBits_(std::clamp(MaxBits, kInitBits, kMaxMaxBits)), tables_(std::make_unique<Tables>()) {}

// Defined here because unique_ptr needs the complete Tables type to delete it.
TLZWcompress::~TLZWcompress() = default;

bool TLZWcompress::Compress() {
    // The encoder copies io twice, as source and as sink, so one copy counts bytes read and the
    // other bytes written; both reach this object through c.
    const VirtualIO io{this};
    Encoder<VirtualIO, VirtualIO> enc(io, io, tables_->enc.htab, tables_->generation, maxBits_);
    enc.Run();
    return true;
}

bool TLZWcompress::Decompress() {
    tables_->generation = 0;  // the decoder's tables overwrite the hash table
    VirtualIO io{this};
    GroupReader<VirtualIO> rd(io);
    StackEmitter<VirtualIO> em(io, tables_->dec.prefix, tables_->dec.suffix, tables_->dec.stack);
    return Decode(rd, em, maxBits_);
}

bool TLZWcompress::CompressMemory(const uint8_t* in, std::size_t inLen, uint8_t* out, std::size_t outCap,
                                  std::size_t* outLen) {
    // The encoder owns its copy of the sink, so the length has to be read back through enc.sink().
    Encoder<MemorySource, MemorySink> enc(MemorySource(in, inLen), MemorySink(out, outCap), tables_->enc.htab,
                                          tables_->generation, maxBits_);
    enc.Run();
    *outLen = enc.sink().Pos();
    return true;
}

bool TLZWcompress::DecompressMemory(const uint8_t* in, std::size_t inLen, uint8_t* out, std::size_t outCap,
                                    std::size_t* outLen) {
    // Reset before decoding starts, so that a throw halfway still leaves the hash table marked as
    // invalid.
    tables_->generation = 0;
    MemoryReader rd(in, inLen);
    // CopyEmitter keeps output positions in 32 bits, hence the lowered capacity.
    CopyEmitter em(out, std::min<std::size_t>(outCap, UINT32_MAX), tables_->dec.pos, tables_->dec.len);
    // False means not even one 9-bit code was there, as with a 1-byte input of 8 bits; the length
    // is then 0.
    const bool ok = Decode(rd, em, maxBits_);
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
    // Same stream as Compress over PutByte/GetByte, without a call per byte.
    return OverBuffers(In, InLen, OutLen, OutCapacity, Out, &TLZWbuffer::CompressMemory);
}

bool TLZWbuffer::DecompressBuffer(const uint8_t* In, std::size_t InLen, std::size_t& OutLen,
                                  std::size_t OutCapacity, uint8_t* Out) {
    // The pointer is formed through TLZWbuffer because C++ does not let a derived class take a
    // protected member's address through the base class name.
    return OverBuffers(In, InLen, OutLen, OutCapacity, Out, &TLZWbuffer::DecompressMemory);
}

bool TLZWbuffer::OverBuffers(const uint8_t* In, std::size_t InLen, std::size_t& OutLen, std::size_t OutCapacity,
                             uint8_t* Out, MemoryCoder coder) {
    inBuf_ = In;
    inLen_ = InLen;
    inPos_ = 0;
    outBuf_ = Out;
    outCap_ = OutCapacity;
    outPos_ = 0;
    // The coder sets outPos_ only on a normal return; if it throws, outPos_ stays 0 and the
    // caller's OutLen is left untouched.
    const bool ok = (this->*coder)(In, InLen, Out, OutCapacity, &outPos_);
    // The memory coders never move inPos_, so the input is marked as used up here and HasInput
    // then gives false.
    inPos_ = InLen;
    OutLen = outPos_;
    return ok;
}

}  // namespace pbx
