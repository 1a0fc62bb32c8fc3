#pragma once
// What each text field of the grids holds and takes, in words: the limit an
// editor states while it is open (and in its tooltip), and the note that says
// what typed or pasted input lost, so nothing changes without a word.
#include <cstddef>
#include <string>

namespace pbx {

struct TFieldLimit {
    std::string Caption;   // "Name"
    std::string What;      // "a name"
    std::size_t MaxChars;  // 0: no limit
    std::string Accepts;   // "any characters of the PBX's code page"
};

// "Name: up to 23 characters; any characters of the PBX's code page."
std::string LimitText(const TFieldLimit& limit);

// "3 characters not allowed in a dial number were left out." and/or
// "2 characters beyond the 23 a name holds were cut."; empty when nothing was lost.
std::string FilterNote(const TFieldLimit& limit, std::size_t dropped, std::size_t cut);

// The note for a text stored other than given (a paste into a cell, a load):
// counts the characters `stored` lacks against `given`, as cut when `given`
// is longer than the limit and `stored` is its beginning, else as left out.
std::string StoredTextNote(const TFieldLimit& limit, const std::string& given, const std::string& stored);

namespace field_limits {
TFieldLimit ExtensionNumber();
TFieldLimit ExtensionName();
TFieldLimit SpeedDialName();
TFieldLimit SpeedDialNumber();
TFieldLimit KeyLabel();
TFieldLimit KeyParameter();
}  // namespace field_limits

}  // namespace pbx
