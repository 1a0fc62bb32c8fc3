#pragma once
// Encoder of the LZW codec (see LZW_unix_compress.h). Internal to the codec:
// included by LZW_unix_compress.cpp only.
//
// A source gives bytes (First, then Next, or for memory Cursor/End) and counts
// them (Count); a sink takes bytes (Put) and counts them (Pos). Memory sinks
// also take whole words (Room, Cursor, SetCursor). Both kinds make the same
// code stream; the tests and the fuzz target compare them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "protocol/LZW_unix_compress.h"
#include "protocol/LZW_unix_compress_format.h"

namespace pbx::lzw {

// Packs codes least significant bit first; eight codes of the current width
// make one group of (width) bytes.
template <class Sink>
class BitPacker {
public:
    explicit BitPacker(const Sink& sink) : sink_(sink) {}

    LZW_INLINE void Put(uint32_t code, int bits) {
        acc_ |= uint64_t(code) << nacc_;
        nacc_ += bits;
        inGroup_ = (inGroup_ + 1) & 7;
        if constexpr (Sink::kContiguous && std::endian::native == std::endian::little) {
            // Store 8 bytes, keep the whole ones; the rest is rewritten by the
            // next code. Near the end of the room, byte by byte.
            if (sink_.Room() >= 8) [[likely]] {
                uint8_t* o = sink_.Cursor();
                std::memcpy(o, &acc_, 8);
                sink_.SetCursor(o + (nacc_ >> 3));
                acc_ >>= nacc_ & ~7;
                nacc_ &= 7;
                return;
            }
        }
        if (nacc_ >= 32) {
            for (int k = 0; k < 4; ++k) sink_.Put(uint8_t(acc_ >> (8 * k)));
            acc_ >>= 32;
            nacc_ -= 32;
        }
    }

    // m codes of one width.
    LZW_INLINE void PutRun(const uint32_t* codes, std::size_t m, int bits) {
        if constexpr (Sink::kContiguous && std::endian::native == std::endian::little) {
            // As Put, with the room checked once: a code adds at most 2 bytes.
            if (sink_.Room() >= 2 * m + 8) {
                uint8_t* o = sink_.Cursor();
                uint64_t acc = acc_;
                int nacc = nacc_;
                for (std::size_t j = 0; j < m; ++j) {
                    acc |= uint64_t(codes[j]) << nacc;
                    nacc += bits;
                    std::memcpy(o, &acc, 8);
                    o += nacc >> 3;
                    acc >>= nacc & ~7;
                    nacc &= 7;
                }
                sink_.SetCursor(o);
                acc_ = acc;
                nacc_ = nacc;
                inGroup_ = int((std::size_t(inGroup_) + m) & 7);
                return;
            }
        }
        for (std::size_t j = 0; j < m; ++j) Put(codes[j], bits);
    }

    // Writes out the current group whole, its unused bits zero: the decoder
    // reads whole groups and drops the rest when the width changes.
    LZW_INLINE void EndGroup(int bits) {
        if (inGroup_ == 0) return;
        const int written = (inGroup_ * bits + 7) / 8;  // bytes of the group touched so far
        Flush();
        for (int i = written; i < bits; ++i) sink_.Put(0);
        inGroup_ = 0;
    }
    // The partial group up to the next byte boundary (end of the stream).
    LZW_INLINE void Flush() {
        for (; nacc_ > 0; nacc_ -= 8) {
            sink_.Put(uint8_t(acc_));
            acc_ >>= 8;
        }
        acc_ = 0;
        nacc_ = 0;
    }
    // Output bytes as compress counts them for its ratio check: the whole
    // bytes so far, its header included.
    int64_t BytesOut() const { return kHeaderBytes + int64_t(sink_.Pos()) + nacc_ / 8; }
    Sink& sink() { return sink_; }

private:
    Sink sink_;
    uint64_t acc_ = 0;  // nacc_ pending bits, least significant first
    int nacc_ = 0;
    int inGroup_ = 0;  // codes of the current group written
};

// The compress encoder over one input.
//
// String lookup is compress's: hash (byte << 7) ^ prefix code over 35023
// entries, secondary probe after G. Knott. Each entry holds in its high half
// the key (table generation in the top byte, then the byte and the prefix
// code) and in its low half the string's code, so a probe is one memory
// access. An entry of another generation is free: clearing the table starts a
// new generation, and only every 255th clear wipes the memory.
template <class Source, class Sink>
class Encoder {
public:
    Encoder(const Source& src, const Sink& sink, uint64_t* htab, uint32_t& generation, int maxbits)
        : src_(src),
          out_(sink),
          htab_(htab),
          generation_(generation),
          maxbits_(maxbits),
          maxmaxcode_(int32_t(1) << maxbits) {}

    LZW_INLINE void Run() {
        ClearTable();
        uint32_t ent = src_.First();
        if constexpr (Source::kContiguous) {
            RunContiguous(ent);
        } else {
            int c;
            while (src_.Next(c)) {
                uint32_t slot;
                if (Find(uint32_t(c), ent, slot)) continue;
                NewString(ent, uint32_t(c), slot);
                ent = uint32_t(c);
            }
        }
        Output(ent);
        out_.Flush();
    }

    Sink& sink() { return out_.sink(); }

private:
    // compress sizes its hash shift from the table size: 35023 gives 7.
    static constexpr int kHashShift = 7;
    static constexpr std::size_t kBatch = 1024;

    static constexpr uint32_t Key(uint32_t tag, uint32_t c, uint32_t ent) { return tag | c << 16 | ent; }
    LZW_INLINE bool Used(uint64_t h) const { return uint32_t(h >> 56) == generation_; }

    LZW_INLINE void ClearTable() {
        if (generation_ == 0 || generation_ == 255) {
            std::memset(htab_, 0, kHashSize * sizeof *htab_);
            generation_ = 1;
        } else {
            ++generation_;
        }
        tag_ = generation_ << 24;
    }

    // Continues the probe of a key whose first entry i holds another one:
    // true with h := the key's entry, or false with i := the free entry where
    // the key belongs.
    LZW_INLINE bool Probe(uint32_t key, uint32_t& i, uint64_t& h) const {
        const uint32_t disp = i == 0 ? 1 : kHashSize - i;
        do {
            i = i >= disp ? i - disp : i - disp + kHashSize;
            h = htab_[i];
        } while (uint32_t(h >> 32) != key && Used(h));
        return uint32_t(h >> 32) == key;
    }

    // Looks up prefix ent extended by byte c: true with ent := the string's
    // code, or false with slot := the free entry where it belongs.
    LZW_INLINE bool Find(uint32_t c, uint32_t& ent, uint32_t& slot) const {
        const uint32_t key = Key(tag_, c, ent);
        uint32_t i = (c << kHashShift) ^ ent;
        uint64_t h = htab_[i];
        if (uint32_t(h >> 32) == key || (Used(h) && Probe(key, i, h))) {
            ent = uint32_t(h);
            return true;
        }
        slot = i;
        return false;
    }

    // No string ent+c yet: write ent, and give ent+c the next code while the
    // table has room; once it is full, watch the compression ratio.
    [[gnu::noinline]] void NewString(uint32_t ent, uint32_t c, uint32_t slot) {
        Output(ent);
        if (freeEnt_ < maxmaxcode_) [[likely]] {
            htab_[slot] = uint64_t(Key(tag_, c, ent)) << 32 | uint32_t(freeEnt_++);
            // compress checks already at the string that fills the table.
            if (freeEnt_ >= maxmaxcode_ && src_.Count() >= checkpoint_) CheckRatio();
        } else if (src_.Count() >= checkpoint_) {
            CheckRatio();
        }
    }

    // Memory input. While the table has room for a whole batch of new strings,
    // the loop only collects the codes and enters the strings; the codes are
    // packed afterwards (the width of each is known from its position). Near a
    // full table, string by string as above.
    LZW_INLINE void RunContiguous(uint32_t& ent) {
        const uint8_t* p = src_.Cursor();
        const uint8_t* const end = src_.End();
        uint32_t codes[kBatch];
        while (p != end) {
            const int64_t room = int64_t(maxmaxcode_) - 1 - freeEnt_;
            if (room >= 64) {
                const std::size_t n = std::min<std::size_t>({std::size_t(end - p), kBatch, std::size_t(room)});
                const std::size_t k = Batch(p, p + n, ent, codes);
                p += n;
                OutputRun(codes, k);
                continue;
            }
            const uint32_t c = *p++;
            uint32_t slot;
            if (Find(c, ent, slot)) continue;
            src_.SetCursor(p);
            NewString(ent, c, slot);
            ent = c;
        }
        src_.SetCursor(p);
    }

    // Codes the bytes [p, stop) into codes[] and returns their number; the
    // new strings get the codes from freeEnt_ on (OutputRun advances it).
    LZW_INLINE std::size_t Batch(const uint8_t* p, const uint8_t* stop, uint32_t& entRef, uint32_t* codes) {
        uint32_t ent = entRef;
        uint32_t fe = uint32_t(freeEnt_);
        std::size_t k = 0;
        for (; p != stop; ++p) {
            const uint32_t c = *p;
            uint32_t slot;
            if (Find(c, ent, slot)) continue;
            codes[k++] = ent;
            htab_[slot] = uint64_t(Key(tag_, c, ent)) << 32 | fe++;
            ent = c;
        }
        entRef = ent;
        return k;
    }

    // Writes the codes of a batch: the j-th was written when the next free
    // code was freeEnt_ + j.
    LZW_INLINE void OutputRun(const uint32_t* codes, std::size_t k) {
        while (k > 0) {
            // Codes before the one after which the width grows.
            const std::size_t before = std::size_t(maxcode_ - freeEnt_) + 1;
            const std::size_t m = std::min(k, before + 1);
            out_.PutRun(codes, m, nBits_);
            freeEnt_ += int32_t(m);
            codes += m;
            k -= m;
            if (m == before + 1) Grow();
        }
    }

    // Writes a code; grows the width when the next entry would not fit,
    // exactly where compress does.
    LZW_INLINE void Output(uint32_t code) {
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
        const int64_t inCount = src_.Count();
        checkpoint_ = inCount + kCheckGap;
        int64_t rat;
        const int64_t bytesOut = out_.BytesOut();
        if (inCount > 0x007fffff) {  // the shift would overflow in compress
            rat = bytesOut >> 8;
            rat = rat == 0 ? 0x7fffffff : inCount / rat;
        } else {
            rat = (inCount << 8) / bytesOut;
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
    uint32_t& generation_;
    uint32_t tag_ = 0;
    const int maxbits_;
    const int32_t maxmaxcode_;
    int nBits_ = kInitBits;
    int32_t maxcode_ = MaxCodeOf(kInitBits, maxbits_);
    int32_t freeEnt_ = kFirst;
    int64_t checkpoint_ = kCheckGap;
    int64_t ratio_ = 0;
};

}  // namespace pbx::lzw
