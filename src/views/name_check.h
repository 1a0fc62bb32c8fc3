#pragma once
// Whether a name typed, pasted or loaded into a view can be stored in the
// PBX's name field exactly: every character in its code page, no control
// character, no blank at either end (the PBX drops those).
#include <cstddef>
#include <string>
#include <string_view>

namespace pbx {

// The name as its field keeps it: cut to maxChars characters, then without
// the blanks at either end, which every read of the field drops.
std::string NameForField(std::string_view utf8, size_t maxChars);

// Empty when it can; else the reason ("the code page CP1252 has no character 'Ł'").
std::string NameTextProblem(const std::string& utf8);

}  // namespace pbx
