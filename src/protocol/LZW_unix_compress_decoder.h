#pragma once
// Decoder of the LZW codec (see LZW_unix_compress.h). Internal to the codec:
// included by LZW_unix_compress.cpp only.
//
// A reader gives codes (Read, EndGroup); an emitter writes the strings
// (Literal, String, Add). Memory input and output get a reader and emitter
// that avoid the per-byte calls.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "protocol/LZW_unix_compress.h"
#include "protocol/LZW_unix_compress_format.h"

namespace pbx::lzw {

// Reads codes from whole groups fetched byte by byte, as compress does.
template <class IO>
class GroupReader {
public:
    explicit GroupReader(IO& io) : io_(io) {}
    LZW_INLINE bool Read(int bits, uint32_t& code) {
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
        const uint32_t v = uint32_t(buf_[byte]) | uint32_t(buf_[byte + 1]) << 8 | uint32_t(buf_[byte + 2]) << 16;
        code = (v >> (offset_ & 7)) & ((1u << bits) - 1);
        offset_ += bits;
        return true;
    }
    // Width change or CLEAR: the rest of the group is padding.
    LZW_INLINE void EndGroup(int) { offset_ = size_ = 0; }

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
    LZW_INLINE bool Read(int bits, uint32_t& code) {
        if (pos_ + uint64_t(bits) > bitLen_) return false;
        const std::size_t byte = std::size_t(pos_ >> 3);
        uint32_t v;
        if (byte + 3 <= len_) {
            v = uint32_t(in_[byte]) | uint32_t(in_[byte + 1]) << 8 | uint32_t(in_[byte + 2]) << 16;
        } else {
            v = uint32_t(in_[byte]);
            if (byte + 1 < len_) v |= uint32_t(in_[byte + 1]) << 8;
        }
        code = (v >> (pos_ & 7)) & ((1u << bits) - 1);
        pos_ += uint64_t(bits);
        inGroup_ = (inGroup_ + 1) & 7;
        return true;
    }
    LZW_INLINE void EndGroup(int bits) {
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

// Walks a string's prefix chain onto a stack and writes it out reversed, as
// compress does.
template <class IO>
class StackEmitter {
public:
    StackEmitter(IO& io, uint16_t* prefix, uint8_t* suffix, uint8_t* stack)
        : io_(io), prefix_(prefix), suffix_(suffix), stack_(stack) {}
    LZW_INLINE int Literal(uint32_t code) {
        io_.Put(uint8_t(code));
        return int(code);
    }
    LZW_INLINE int String(uint32_t code, uint32_t freeEnt, uint32_t oldcode, int finchar) {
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
        do io_.Put(*--sp);
        while (sp > stack_);
        return int(code);
    }
    LZW_INLINE void Add(uint32_t entry, uint32_t oldcode, int finchar) {
        prefix_[entry] = uint16_t(oldcode);
        suffix_[entry] = uint8_t(finchar);
    }

private:
    IO& io_;
    uint16_t* prefix_;
    uint8_t* suffix_;
    uint8_t* stack_;
};

// Every decoded string already stands in the output: a code's string is a copy
// of earlier output, and a new entry is the previous string extended by one
// byte, which directly follows it in the output. Output positions are kept in
// 32 bits, so the capacity must not exceed 4 GiB.
class CopyEmitter {
public:
    CopyEmitter(uint8_t* out, std::size_t cap, uint32_t* pos, uint16_t* len)
        : out_(out), cap_(cap), pos_(pos), len_(len) {}
    LZW_INLINE int Literal(uint32_t code) {
        if (outPos_ >= cap_) Overflow();
        out_[outPos_] = uint8_t(code);
        Advance(1);
        return int(code);
    }
    LZW_INLINE int String(uint32_t code, uint32_t freeEnt, uint32_t, int) {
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
    LZW_INLINE void Add(uint32_t entry, uint32_t, int) {
        pos_[entry] = uint32_t(prevPos_);
        len_[entry] = uint16_t(prevLen_ + 1);
    }
    std::size_t Pos() const { return outPos_; }

private:
    [[noreturn]] void Overflow() const { throw ELZWError(TLZWbuffer::PutCharMessage(cap_, cap_)); }
    LZW_INLINE void Advance(std::size_t n) {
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

[[noreturn]] inline void BadCode(uint32_t code, uint32_t freeEnt, int64_t index) {
    throw ELZWError("LZW data damaged: code " + std::to_string(code) + " (code number " + std::to_string(index) +
                    ") is beyond the next free code " + std::to_string(freeEnt));
}

// The compress decoder. Returns false when the input holds no whole code.
template <class Reader, class Emitter>
LZW_INLINE bool Decode(Reader& rd, Emitter& em, int maxbits) {
    const uint32_t maxmaxcode = uint32_t(1) << maxbits;
    int nBits = kInitBits;
    uint32_t maxcode = uint32_t(MaxCodeOf(nBits, maxbits));
    uint32_t freeEnt = kFirst;
    int64_t index = 0;

    uint32_t code;
    if (!rd.Read(nBits, code)) return false;
    if (code >= 256) {
        throw ELZWError("LZW data damaged: the first code is " + std::to_string(code) + ", not a byte");
    }
    uint32_t oldcode = code;
    int finchar = em.Literal(code);

    for (;;) {
        if (freeEnt > maxcode) {
            rd.EndGroup(nBits);
            ++nBits;
            maxcode = uint32_t(MaxCodeOf(nBits, maxbits));
        }
        if (!rd.Read(nBits, code)) break;
        ++index;
        if (code == kClear) {
            rd.EndGroup(nBits);
            nBits = kInitBits;
            maxcode = uint32_t(MaxCodeOf(nBits, maxbits));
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
    return true;
}

}  // namespace pbx::lzw
