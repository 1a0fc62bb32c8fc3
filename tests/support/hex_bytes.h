/*
 * Turns whitespace-separated hex items into a byte string, one byte for each item.
 */
#pragma once
// Byte strings written as hex text in tests: Hex("02 13 00 04").
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "link/byte_string.h"

namespace pbx::test {

inline ByteString Hex(const std::string& text) {
    std::istringstream in(text);
    std::string item;
    ByteString out;
    while (in >> item) {
        char* end = nullptr;
        // strtol stops at the first character that is not hex, so anything left at end marks a bad
        // item; "100" fails the range check as 256.
        const long v = std::strtol(item.c_str(), &end, 16);
        if (*end != '\0' || v < 0 || v > 255) throw std::invalid_argument("Hex: bad byte " + item);
        out.push_back(static_cast<char>(v));
    }
    return out;
}

}  // namespace pbx::test
