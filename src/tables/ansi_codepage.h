#pragma once
// Names in PBX records are single-byte characters in the PC's ANSI code page.
// These convert them to and from UTF-8 for display and editing. The code page
// is a process-wide setting; the default is Windows-1252 (Western European).
//
// Every byte converts: a byte the code page defines no character for stands
// for the control character of the same value (0x81 <-> U+0081), as Windows'
// own conversion does, so any byte string survives a trip to UTF-8 and back.
#include <string>

namespace pbx {

// Name of the code page, e.g. "CP1252" or "CP1251" (the names iconv knows;
// on Windows the same names stand for its code page numbers).
const std::string& AnsiCodePage();
// Throws std::invalid_argument when the system does not know the code page.
void SetAnsiCodePage(const std::string& name);

// Lossless: every byte has its character (see above).
std::string AnsiToUtf8(const std::string& ansi);
// The bytes of the text, or false with `bad` naming the first character the
// code page cannot hold (or "invalid UTF-8"); `ansi` is then empty.
bool TryUtf8ToAnsi(const std::string& utf8, std::string& ansi, std::string* bad = nullptr);
// The same where a refusal is not possible: characters the code page cannot
// hold become '?', and so do invalid UTF-8 bytes.
std::string Utf8ToAnsi(const std::string& utf8);

// "the code page CP1252 has no character 'Ł'" for a text TryUtf8ToAnsi refused.
std::string CodePageRefusal(const std::string& bad);

}  // namespace pbx
