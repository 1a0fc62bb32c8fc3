#pragma once
// Test images for the simulator's transfers: deterministic, and compressible
// enough that every 16384-byte block fits the whole-block transfers.
#include <cstddef>
#include <random>

#include "link/byte_string.h"

namespace pbx::test {

// Runs of one letter mixed with small random numbers.
inline ByteString Pattern(std::size_t size, unsigned seed = 1) {
    ByteString data(size, '\0');
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i % 97 < 60 ? 'A' + (i / 97 + seed) % 26 : rng() % 16);
    return data;
}

}  // namespace pbx::test
