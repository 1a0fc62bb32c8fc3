// Fuzz target: the programme file reader. Every input is read as it stands
// (the integrity check refuses nearly all) and once more with a valid check
// over its bytes, so that the fields behind the check are reached. A file
// that is accepted must write back to the same programme, and comparing it
// with itself changed in every block must give lines, never a crash.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>

#include "programme/programme_diff.h"
#include "programme/programme_file.h"

namespace {

using pbx::ByteString;

// The bytes with the closing integrity check made valid (replaced where the
// input ends in one, appended otherwise).
ByteString Resealed(const ByteString& input) {
    ByteString body = input;
    if (body.size() >= 40 && body.compare(body.size() - 40, 8, ByteString("HASH\0\0\0\x20", 8)) == 0)
        body.resize(body.size() - 40);
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(body.data()), body.size(), nullptr, 0);
    return body + ByteString("HASH\0\0\0\x20", 8) + ByteString(reinterpret_cast<const char*>(digest), sizeof digest);
}

void Check(const ByteString& image) {
    pbx::TProgrammeFile file;
    try {
        file = pbx::DecodeProgrammeFile(image, "fuzz");
    } catch (const pbx::EProgrammeFileError&) {
        return;
    }
    if (pbx::DecodeProgrammeFile(pbx::EncodeProgrammeFile(file), "again") != file) std::abort();
    if (file.Model < 0) return;
    pbx::TProgrammeFile other = file;
    for (auto& [id, block] : other.Blocks)
        for (std::size_t i = 0; i < block.size(); i += 7) block[i] = static_cast<char>(block[i] ^ 0x5A);
    try {
        const auto lines = pbx::DiffProgrammes(file, "a", other, "b");
        bool changed = false;
        for (const auto& [id, block] : file.Blocks) changed = changed || !block.empty();
        // Blocks of no table count as bytes too: a change is never silent.
        if (changed && lines.empty()) std::abort();
    } catch (const pbx::EProgrammeFileError&) {
        // A file without every block of its model's tables cannot be compared.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteString input(reinterpret_cast<const char*>(data), size);
    Check(input);
    if (pbx::LooksLikeProgrammeFile(input)) Check(Resealed(input));
    return 0;
}
