/*
 * Spreads all 256 byte values over counted text fields of the extension, speed dial, dial string
 * and label blocks. Each block is copied, edited and set back under its id. The first four blocks
 * must exist in the programme, as they are dereferenced unchecked; labels are edited only when
 * present.
 */
#include "support/odd_bytes.h"

#include <gtest/gtest.h>

#include <vector>

#include "flexbuttons/button_functions.h"
#include "protocol/record_values.h"
#include "support/hex_bytes.h"

namespace pbx::test {

namespace {
const ByteString ExtId = Hex("25 0A 02 00");
const ByteString SpeedId = Hex("42 01 04 00");
const ByteString StringsId = Hex("43 0A 00 00");
const ByteString KeysId = Hex("43 08 01 00");
const ByteString LabelsId = Hex("C4 03 01 00");
}  // namespace

void PutOddBytes(TPbxProgramme& p) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Fields of width w at offsets `at`, each "a" + interior + "z".
    auto spread = [&all](ByteString& block, const std::vector<std::size_t>& offsets, int w) {
        // One byte goes to the count and two to the letters: a 24-byte field carries 21 values, so
        // 13 names cover all 256 and the fourteenth stays unchanged.
        const std::size_t room = static_cast<std::size_t>(w) - 3;
        std::size_t from = 0;
        for (std::size_t at : offsets) {
            if (from >= all.size()) break;
            const std::string text = "a" + all.substr(from, room) + "z";
            from += room;
            PutCountedText(block, text, static_cast<int>(at) + 1, w);
        }
        // Fails the test if the offsets ran out first, for example when too few dial string slots
        // were found.
        ASSERT_GE(from, all.size()) << "not enough fields for every byte";
    };
    ByteString ext = *p.Find(ExtId);
    std::vector<std::size_t> names;
    // Extension records are 80 bytes apart, with the name at offset 4.
    for (std::size_t i = 0; i < 14; ++i) names.push_back(i * 80 + 4);
    spread(ext, names, 24);
    PutCountedText(ext, " Anna \x01", 14 * 80 + 4 + 1, 24);  // trimmed when read
    p.Set(ExtId, ext);

    ByteString speed = *p.Find(SpeedId);
    std::vector<std::size_t> speedNames, speedNumbers;
    for (std::size_t i = 0; i < 14; ++i) speedNames.push_back(i * 68);
    // Numbers go to entries 20 to 29, apart from the entries whose names were changed. Each holds
    // 29 values, so nine are enough.
    for (std::size_t i = 20; i < 30; ++i) speedNumbers.push_back(i * 68 + 24);
    spread(speed, speedNames, 24);
    spread(speed, speedNumbers, 32);  // cap 31 on read
    PutCountedText(speed, " 123 ", 40 * 68 + 24 + 1, 33);
    p.Set(SpeedId, speed);

    // Dial strings that keys of the first extensions refer to.
    const ByteString& keys = *p.Find(KeysId);
    std::vector<std::size_t> slots;
    for (std::size_t k = 0; k * 16 + 4 <= keys.size() && slots.size() < 10; ++k) {
        const int code = ByteAt(keys, k * 16);
        if (!UsesDialStringSlot(code)) continue;
        const std::size_t slot = static_cast<std::size_t>(ByteAt(keys, k * 16 + 2) * 256 + ByteAt(keys, k * 16 + 3));
        bool seen = false;
        // Keys may share a slot; listing it twice would let the second text overwrite the first
        // and lose its bytes.
        for (std::size_t s : slots) seen = seen || s == slot;
        if (!seen) slots.push_back(slot);
    }
    ByteString strings = *p.Find(StringsId);
    std::vector<std::size_t> stringOffsets;
    for (std::size_t s : slots) stringOffsets.push_back(s * 36);
    spread(strings, stringOffsets, 33);
    p.Set(StringsId, strings);

    if (const ByteString* found = p.Find(LabelsId)) {
        ByteString labels = *found;
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t b = 0; b < 12; ++b) offsets.push_back(i * 768 + b * 16);
        spread(labels, offsets, 16);
        p.Set(LabelsId, labels);
    }
}

}  // namespace pbx::test
