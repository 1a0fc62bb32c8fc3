#pragma once
// Text that came from the PBX, made safe for a line of output: a name holding
// a TAB or a line feed must not split a TSV row or a message line, and a
// firmware text holding ESC must not drive the terminal.
#include <string>
#include <string_view>

namespace pbx {

// One field of a TSV row or a name in a message (UTF-8 text): TAB, CR, LF
// and NUL as \t, \r, \n and \0; the backslash as \\; every other control
// character as \xNN (below 0x20 and 0x7F; the C1 controls U+0080..U+009F as
// their code point, CSI as \x9B). Nothing is dropped. Everything else passes
// unchanged, so a field without control characters or backslashes prints as
// it is.
std::string TsvField(std::string_view text);

// Raw bytes from the PBX for a terminal line (the firmware text): the same
// escapes as TsvField, and every byte above 0x7E as \xNN too, as the bytes
// are in no known character set.
std::string PbxBytesForTerminal(std::string_view bytes);

}  // namespace pbx
