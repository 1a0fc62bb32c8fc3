#include "tables/printable_text.h"

namespace pbx {

namespace {

void AppendHex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// Escapes control bytes and the backslash; with rawBytes every byte above
// 0x7E too, else the C1 controls as their code point (U+009B as \x9B), which
// a terminal would obey in their UTF-8 form as well.
std::string Escape(std::string_view text, bool rawBytes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\0': out += "\\0"; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F || (rawBytes && c > 0x7E)) {
            AppendHex(out, c);
        } else if (!rawBytes && c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            AppendHex(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string TsvField(std::string_view text) { return Escape(text, false); }

std::string PbxBytesForTerminal(std::string_view bytes) { return Escape(bytes, true); }

}  // namespace pbx
