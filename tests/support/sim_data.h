#pragma once
// Test images for the simulator's transfers: deterministic, and compressible
// enough that every 16384-byte block fits the whole-block transfers.
#include <cstddef>
#include <random>

#include "link/byte_string.h"
#include "support/hex_bytes.h"

namespace pbx::test {

// The block the simulator's transfer tests move: its record address (record
// layout bytes, then the id) and its 4-byte id.
inline const ByteString kAddress = Hex("01 03 00 00 01 2C");
inline const ByteString kId = Hex("00 00 01 2C");

// Runs of one letter mixed with small random numbers.
inline ByteString Pattern(std::size_t size, unsigned seed = 1) {
    ByteString data(size, '\0');
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i % 97 < 60 ? 'A' + (i / 97 + seed) % 26 : rng() % 16);
    return data;
}

}  // namespace pbx::test
