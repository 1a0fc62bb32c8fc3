/*
 * Checks a code page name, or a text against a code page, and returns the problem as a sentence
 * for the user. An empty string means no problem was found. A name is tested by decoding each byte
 * value on its own and then writing a letter back. A text is tested through the shared conversion
 * table when its code page is the current one, and otherwise through a converter opened for the
 * call.
 */
#include "tables/codepage_check.h"

#include <cstdio>

#include "tables/ansi_codepage.h"
#include "tables/codepage_convert.h"

namespace pbx {

std::size_t Utf8Characters(const std::string& text) {
    std::size_t n = 0;
    // Counts the bytes that are not continuation bytes: C5 81 is one character. Malformed text is
    // not detected.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string SingleByteCodePageProblem(const std::string& name) {
    const std::string hint = " (the PBX stores one byte per character: e.g. CP1252, CP1251, CP1250, ISO-8859-2)";
    if (name.empty()) return "--codepage needs a code page name" + hint;
    const std::unique_ptr<TCodePageConverter> converter = TCodePageConverter::Open(name);
    if (!converter) return "unknown code page '" + name + "'" + hint;
    std::string out;
    for (int b = 0; b < 256; ++b) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", b);
        // A byte the code page leaves undefined converts to nothing.
        if (converter->Decode(std::string(1, static_cast<char>(b)), out) == TCodePageConverter::TDecode::Incomplete)
            return "'" + name + "' is no single-byte code page: byte " + hex + " starts a longer sequence" + hint;
        if (!out.empty() && Utf8Characters(out) != 1)
            return "'" + name + "' is no single-byte code page: byte " + hex + " is not one character" + hint;
        // Only 0x20 to 0x7E must be defined. Gaps elsewhere are accepted, since real code pages
        // have them: CP1252 has none at 0x81.
        if (b >= 0x20 && b < 0x7F && out.empty())
            return "'" + name + "' is no single-byte code page: byte " + hex + " is no character" + hint;
    }
    // Written back, a plain letter must stay one byte (no byte-order mark, no shift).
    if (!converter->Encode("A", out) || out.size() != 1)
        return "'" + name + "' is no single-byte code page: 'A' is written as " + std::to_string(out.size()) + " bytes" +
               hint;
    return "";
}

std::string CodePageTextProblem(const std::string& utf8) {
    std::string ansi, bad;
    return TryUtf8ToAnsi(utf8, ansi, &bad) ? std::string() : CodePageRefusal(bad);
}

std::string CodePageTextProblem(const std::string& utf8, const std::string& codePage) {
    // The names are compared as text, so another spelling of the current code page takes the
    // converter path below.
    if (codePage == AnsiCodePage()) return CodePageTextProblem(utf8);
    const std::unique_ptr<TCodePageConverter> converter = TCodePageConverter::Open(codePage);
    if (!converter) return "unknown code page '" + codePage + "'";
    std::string bytes;
    // Character by character, so the refusal names the first one that has no byte.
    for (std::size_t i = 0; i < utf8.size();) {
        // Grows over the continuation bytes that follow, so C3 A9 is tested as one character of 2
        // bytes.
        std::size_t len = 1;
        while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80) ++len;
        const std::string character = utf8.substr(i, len);
        if (!converter->Encode(character, bytes)) return "the code page " + codePage + " has no character '" + character + "'";
        if (bytes.size() != 1) return "the text is not valid UTF-8";
        i += len;
    }
    return {};
}

}  // namespace pbx
