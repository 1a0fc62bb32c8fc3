#pragma once
// Names in PBX records are single-byte characters in the PC's ANSI code page.
// These convert them to and from UTF-8 for display and editing. The code page
// is a process-wide setting; the default is Windows-1252 (Western European).
#include <string>

namespace pbx {

// iconv name of the code page, e.g. "CP1252" or "CP1251".
const std::string& AnsiCodePage();
// Throws std::invalid_argument when the system does not know the code page.
void SetAnsiCodePage(const std::string& name);

// Bytes without a character in the code page become '?'.
std::string AnsiToUtf8(const std::string& ansi);
// Characters the code page cannot hold become '?'; invalid UTF-8 bytes too.
std::string Utf8ToAnsi(const std::string& utf8);

}  // namespace pbx
