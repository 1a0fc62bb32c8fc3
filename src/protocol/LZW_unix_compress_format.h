#pragma once
// Constants of the compress code stream, shared by the codec's encoder and
// decoder. Internal to the codec.
#include <cstdint>

#include "protocol/LZW_unix_compress.h"

// The coder loops are inlined into one function each, so the compiler keeps
// their state in registers.
#define LZW_INLINE [[gnu::always_inline]] inline

namespace pbx::lzw {

constexpr int kInitBits = 9;        // every stream starts with 9-bit codes
constexpr uint32_t kClear = 256;    // block mode: clears the table
constexpr int32_t kFirst = 257;     // first free code in block mode
constexpr int kMaxMaxBits = 15;
constexpr int32_t kMaxCodes = int32_t(1) << kMaxMaxBits;
constexpr uint32_t kHashSize = TLZWcompress::kHashSize;
constexpr int64_t kCheckGap = TLZWcompress::kCheckGap;
// compress writes a 3-byte header; its ratio checks count those bytes, so ours
// do too, or the CLEAR points would differ from compress's.
constexpr int64_t kHeaderBytes = 3;

constexpr int32_t MaxCode(int bits) { return (int32_t(1) << bits) - 1; }

// The largest code of a width; at the widest, every code up to the table limit.
constexpr int32_t MaxCodeOf(int bits, int maxbits) { return bits == maxbits ? int32_t(1) << maxbits : MaxCode(bits); }

}  // namespace pbx::lzw
