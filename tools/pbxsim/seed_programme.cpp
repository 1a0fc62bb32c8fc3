/*
 * Builds a repeatable programme from a seed: one number stream fills four test blocks in turn,
 * then the model's generated blocks are set.
 */
#include "seed_programme.h"

#include "simulator/programme_generator.h"

namespace pbx::sim {

TPbxProgramme SeedProgramme(int model, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    auto next = [&state] {  // xorshift32
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    TPbxProgramme programme;
    const std::size_t sizes[] = {256, 4864, 20000, 68000};
    for (uint8_t i = 0; i < 4; ++i) {
        ByteString image;
        while (image.size() < sizes[i]) {
            const uint32_t r = next();
            // One draw gives the run's length and its byte: 0x00000519 (1305) appends 1 + 9 = 10
            // bytes of 0x05.
            image.append(1 + r % 24, static_cast<char>(r >> 8));
        }
        // The last run can overshoot by up to 23 bytes.
        image.resize(sizes[i]);
        programme.Set(Bytes({0, 0, 0, i + 1}), image);
    }
    // The real tables of the model, as the PC reads them.
    for (const auto& [id, image] : MakeProgrammeBlocks(model, seed)) programme.Set(id, image);
    return programme;
}

}  // namespace pbx::sim
