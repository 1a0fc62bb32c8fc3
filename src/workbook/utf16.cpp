/*
 * Converts workbook texts between UTF-8 and UTF-16 code units, and Latin-1 bytes to UTF-8. Both
 * directions to UTF-8 go through one encoder that takes a single code point; the decoder checks
 * each sequence before it emits units. Malformed input yields a replacement character and decoding
 * goes on.
 */
#include "workbook/utf16.h"

namespace pbx::workbook_detail {

namespace {
constexpr char32_t Replacement = 0xFFFD;

// Checks nothing itself: callers pass no surrogates and nothing above 0x10FFFF. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input, since no sequence gives more units than it has bytes (four bytes give
    // two units).
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        // Length and minimum value of the sequence; overlong forms, surrogates
        // and values past U+10FFFF are malformed.
        size_t len;
        char32_t c, min;
        if ((b0 & 0xE0) == 0xC0) { len = 2; c = b0 & 0x1F; min = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { len = 3; c = b0 & 0x0F; min = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { len = 4; c = b0 & 0x07; min = 0x10000; }
        else { out.push_back(static_cast<char16_t>(Replacement)); ++i; continue; }
        // k counts the bytes accepted so far. A byte that is no continuation ends the loop
        // uncounted, so it is decoded afresh as the next lead byte.
        size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) break;
            c = (c << 6) | (b & 0x3F);
        }
        // k < len means a truncated sequence. C0 80 decodes to 0, below its minimum 0x80, and is
        // refused as overlong.
        if (k < len || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(static_cast<char16_t>(Replacement));
            i += k;  // skip the bad lead byte and the continuation bytes seen
            continue;
        }
        // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which gives
        // D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += len;
    }
    return out;
}

void AppendUtf16AsUtf8(std::string& out, const char16_t* u, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < count && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
                // The low surrogate is used up here, so the loop must not see it again as a lone
                // one.
                ++i;
            } else {
                c = Replacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = Replacement;
        }
        AppendCodePoint(out, c);
    }
}

void AppendLatin1AsUtf8(std::string& out, const unsigned char* b, size_t count) {
    // A Latin-1 byte is its own code point: E9 becomes C3 A9.
    for (size_t i = 0; i < count; ++i) AppendCodePoint(out, b[i]);
}

}  // namespace pbx::workbook_detail
