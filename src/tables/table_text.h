#pragma once
// How the tables store a text into a counted field (a length byte, the
// characters, 0xFF fill to the field's width).
#include <string>

#include "link/byte_string.h"

namespace pbx {

// Stores `text` into the field of width w at the 1-based position p, read
// back with cap characters:
// - a text the field already reads as (ReadCountedText with cap) is left as
//   stored, byte for byte: the read trims the ends and cuts at cap, and
//   writing the read text back would change bytes nobody edited;
// - a text longer than the field holds (w - 1 characters) is cut, so the
//   length byte always says how many characters follow in the field;
// - a field that does not fit in the block leaves the block unchanged.
// Returns whether the text was cut.
bool StoreCountedText(ByteString& block, const std::string& text, int p, int w, int cap);

// Why a name or label cannot be stored exactly as typed: a control character
// (the PBX's displays show none), or a blank or other character below code 33
// at either end, which every read of the field drops. Empty when it can.
std::string ExactTextProblem(const std::string& text);

}  // namespace pbx
