#pragma once
// Value encodings inside PBX record bytes. Numbers are big-endian; positions
// are 1-based. None of these routines fails: a position outside the bytes gives
// 0, an empty text or unchanged bytes, and nothing is read or written outside.
#include <cstdint>
#include <string>

#include "link/byte_string.h"

namespace pbx {

// 2 bytes, high byte first.
ByteString BEWord(uint16_t value);
// 4 bytes, most significant first.
ByteString BELong(uint32_t value);

// byte p * 256 + byte p+1 when 1 <= p < length, else 0.
uint16_t GetBEWord(const ByteString& bytes, int p);
// Bytes p .. p+3 as a big-endian number; 0 unless all four are present
// (the same rule as GetBEWord: a number that is not wholly there reads as 0).
uint32_t GetBELong(const ByteString& bytes, int p);
// Bytes p and p+1 := high and low byte when 1 <= p < length; else no change.
void PutBEWord(ByteString& bytes, int p, uint16_t value);

// High: v in the high nibble, b's low nibble kept; else v's low nibble into b's low nibble.
uint8_t SetNibble(uint8_t b, uint8_t v, bool high);

// The counted text field at p (a length byte, then the characters): empty when
// p is not below the length; the length is cut to cap and to the bytes present;
// leading and trailing characters below code 33 are removed.
ByteString ReadCountedText(const ByteString& bytes, int p, int cap);
// The bytes with the w bytes from p replaced by: one length byte (text length
// modulo 256), the text, 0xFF fill, cut to exactly w. Unchanged when the field
// does not fit (length + 1 < p + w) or p < 1.
ByteString WriteCountedText(const ByteString& bytes, const ByteString& text, int p, int w);
// The same change made in place (no copy of a large block per record).
void PutCountedText(ByteString& bytes, const ByteString& text, int p, int w);

// The i-th field (1-based) of a list whose fields are separated by any of the
// delimiter characters; empty when the list is empty or has fewer fields.
std::string ExtractField(const std::string& list, const std::string& delimiters, int i);

}  // namespace pbx
