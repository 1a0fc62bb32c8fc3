#pragma once
// Names, labels and number leads as the PBX's blocks hold them, for building
// table images in tests.
#include <algorithm>
#include <cstddef>
#include <string>

#include "link/byte_string.h"

namespace pbx::test {

// A counted text field: a length byte, the characters, 0xFF fill, cut to the width.
inline ByteString Counted(const std::string& text, std::size_t width) {
    ByteString f(1, static_cast<char>(text.size() % 256));
    f += text;
    f.resize(std::max(f.size(), width), static_cast<char>(0xFF));
    f.resize(width);
    return f;
}

}  // namespace pbx::test
