#pragma once
// Temporary stand-in for the value routines (replaced by the wire branch).
#include <cstdint>
#include "link/byte_string.h"
namespace pbx {
ByteString BEWord(uint16_t value);
ByteString BELong(uint32_t value);
uint16_t GetBEWord(const ByteString& bytes, int p);
uint32_t GetBELong(const ByteString& bytes, int p);
void PutBEWord(ByteString& bytes, int p, uint16_t value);
uint8_t SetNibble(uint8_t b, uint8_t v, bool high);
ByteString ReadCountedText(const ByteString& bytes, int p, int cap);
ByteString WriteCountedText(const ByteString& bytes, const ByteString& text, int p, int width);
}  // namespace pbx
