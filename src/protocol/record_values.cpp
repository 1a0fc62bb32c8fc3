/*
 * Reads and writes big-endian numbers, nibbles and counted text inside byte strings, and picks
 * fields out of delimited lists. Positions become 0-based indexes only after the bounds check, so
 * p = 0 cannot wrap to a huge index. A number outside the bytes reads as 0, like a real zero, so
 * the frame parsers check sizes first.
 */
#include "protocol/record_values.h"

#include <algorithm>

namespace pbx {

ByteString BEWord(uint16_t value) { return Bytes({value >> 8, value & 0xFF}); }

ByteString BELong(uint32_t value) {
    return Bytes({static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)});
}

uint16_t GetBEWord(const ByteString& bytes, int p) {
    if (p < 1 || static_cast<std::size_t>(p) >= bytes.size()) return 0;
    const std::size_t i = static_cast<std::size_t>(p) - 1;
    return static_cast<uint16_t>(ByteAt(bytes, i) << 8 | ByteAt(bytes, i + 1));
}

uint32_t GetBELong(const ByteString& bytes, int p) {
    if (p < 1 || static_cast<std::size_t>(p) + 3 > bytes.size()) return 0;
    const std::size_t i = static_cast<std::size_t>(p) - 1;
    // Widened before the shift, so a first byte of 0x80 or more cannot reach the sign bit of an
    // int.
    return static_cast<uint32_t>(ByteAt(bytes, i)) << 24 | static_cast<uint32_t>(ByteAt(bytes, i + 1)) << 16 |
           static_cast<uint32_t>(ByteAt(bytes, i + 2)) << 8 | ByteAt(bytes, i + 3);
}

void PutBEWord(ByteString& bytes, int p, uint16_t value) {
    if (p < 1 || static_cast<std::size_t>(p) >= bytes.size()) return;
    const std::size_t i = static_cast<std::size_t>(p) - 1;
    bytes[i] = static_cast<char>(value >> 8);
    bytes[i + 1] = static_cast<char>(value & 0xFF);
}

uint8_t SetNibble(uint8_t b, uint8_t v, bool high) {
    // The cast drops v's upper bits: b = 0x5A with v = 0x13 gives 0x3A.
    if (high) return static_cast<uint8_t>((v << 4) | (b & 0x0F));
    return static_cast<uint8_t>((v & 0x0F) | (b & 0xF0));
}

ByteString ReadCountedText(const ByteString& bytes, int p, int cap) {
    if (p < 1 || static_cast<std::size_t>(p) >= bytes.size()) return {};
    const std::size_t i = static_cast<std::size_t>(p) - 1;
    std::size_t n = ByteAt(bytes, i);
    if (cap < 0) cap = 0;
    if (n > static_cast<std::size_t>(cap)) n = static_cast<std::size_t>(cap);
    ByteString text = bytes.substr(i + 1, n);  // substr cuts at the end of the bytes
    std::size_t first = 0, last = text.size();
    while (first < last && ByteAt(text, first) < 33) ++first;
    while (last > first && ByteAt(text, last - 1) < 33) --last;
    return text.substr(first, last - first);
}

ByteString WriteCountedText(const ByteString& bytes, const ByteString& text, int p, int w) {
    ByteString out = bytes;
    PutCountedText(out, text, p, w);
    return out;
}

void PutCountedText(ByteString& bytes, const ByteString& text, int p, int w) {
    if (p < 1 || w < 0) return;
    // The field's last byte is p + w - 1: 10 bytes take p = 8 with w = 3, but not w = 4.
    if (bytes.size() + 1 < static_cast<std::size_t>(p) + static_cast<std::size_t>(w)) return;
    ByteString field;
    field.push_back(static_cast<char>(text.size() & 0xFF));
    field += text;
    // "AB" with w = 5 gives 02 41 42 FF FF. A text too long keeps its full length in the first
    // byte ("ABCDE" with w = 4 gives 05 41 42 43), so reading it back needs a cap of w - 1.
    field.resize(std::max<std::size_t>(field.size(), static_cast<std::size_t>(w)), '\xFF');
    field.resize(static_cast<std::size_t>(w));
    bytes.replace(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(w), field);
}

std::string ExtractField(const std::string& list, const std::string& delimiters, int i) {
    if (list.empty() || i < 1) return {};
    int field = 1;
    std::size_t start = 0;
    // Going one step past the last character closes the final field. Adjacent delimiters enclose
    // an empty field: in "a,,b" field 3 is "b".
    for (std::size_t pos = 0; pos <= list.size(); ++pos) {
        const bool end = pos == list.size() || delimiters.find(list[pos]) != std::string::npos;
        if (!end) continue;
        if (field == i) return list.substr(start, pos - start);
        ++field;
        start = pos + 1;
    }
    return {};
}

}  // namespace pbx
