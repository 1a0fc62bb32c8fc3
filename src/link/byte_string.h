#pragma once
// The byte string: holds texts, PBX messages and record images alike; every
// byte value 0..255 is allowed. Multi-byte numbers on the wire are big-endian.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace pbx {

using ByteString = std::string;

// The byte at 0-based index i as an unsigned value (char may be signed).
inline uint8_t ByteAt(const ByteString& s, std::size_t i) { return static_cast<uint8_t>(s[i]); }

// Builds a byte string from byte values, e.g. Bytes({0x02, 0x13, 0x00}).
inline ByteString Bytes(std::initializer_list<int> values) {
    ByteString s;
    s.reserve(values.size());
    for (int v : values) s.push_back(static_cast<char>(static_cast<uint8_t>(v)));
    return s;
}

}  // namespace pbx
