/*
 * Stores texts into counted fields, leaving a field alone when it already reads as the text, and
 * names what would keep a text from being stored as typed.
 */
#include "tables/table_text.h"

#include "protocol/record_values.h"

namespace pbx {

bool StoreCountedText(ByteString& block, const std::string& text, int p, int w, int cap) {
    // The field ends at byte p + w - 1. The 1 is added to the size instead, which avoids an
    // unsigned subtraction.
    if (p < 1 || w < 1 || block.size() + 1 < static_cast<std::size_t>(p) + static_cast<std::size_t>(w)) return false;
    if (ReadCountedText(block, p, cap) == text) return false;
    const std::size_t room = static_cast<std::size_t>(w) - 1;
    const bool cut = text.size() > room;
    PutCountedText(block, cut ? text.substr(0, room) : text, p, w);
    return cut;
}

std::string ExactTextProblem(const std::string& text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            return std::string("it holds the control character \\x") + digits[c >> 4] + digits[c & 15];
        }
    }
    // The cast keeps UTF-8 bytes, negative where char is signed, from counting as low.
    const auto low = [](char c) { return static_cast<unsigned char>(c) < 33; };
    if (!text.empty() && (low(text.front()) || low(text.back())))
        return "it begins or ends with a blank, which the PBX drops";
    return {};
}

}  // namespace pbx
