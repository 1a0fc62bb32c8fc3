#pragma once
// UTF-8 <-> UTF-16 for workbook texts. Malformed input (bad UTF-8 bytes, lone
// surrogates) becomes U+FFFD, so a damaged file still reads.
#include <string>
#include <string_view>

namespace pbx::workbook_detail {

std::u16string Utf8ToUtf16(std::string_view utf8);
// Appends the UTF-8 form of UTF-16 code units.
void AppendUtf16AsUtf8(std::string& out, const char16_t* units, size_t count);
// Appends the UTF-8 form of Latin-1 bytes (BIFF8 "compressed" characters).
void AppendLatin1AsUtf8(std::string& out, const unsigned char* bytes, size_t count);

}  // namespace pbx::workbook_detail
