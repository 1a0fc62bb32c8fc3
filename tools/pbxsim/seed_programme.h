#pragma once
// A small deterministic programme for a simulator started without a state
// file: a few blocks whose bytes follow from the seed.
#include <cstdint>

#include "simulator/PbxProgramme.h"

namespace pbx::sim {

// Every table of the model (the generated programme), and the test blocks
// 00000001 (256 bytes), 00000002 (4864 = 304 x 16), 00000003 (20000)
// and 00000004 (68000 = 1000 x 68). The bytes come in runs, so that every
// 16384-byte block compresses well enough for the whole-block read.
TPbxProgramme SeedProgramme(int model, uint32_t seed);

}  // namespace pbx::sim
