/*
 * Extracts the keys and dial strings from a programme's blocks and derives a second programme in
 * which four keys have changed places or targets. Block ids come from the programme's table list
 * for the model, so both functions follow the same layout. FileWithMovedKeys chooses its keys by
 * scanning the unchanged blocks, copies the records it needs, and only then starts to overwrite.
 */
#include "support/keys_unit_programme.h"

#include <stdexcept>
#include <vector>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_tables.h"
#include "support/keys_tables.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx::test {

TKeysState UnitOf(const TBlocks& blocks, int model) {
    TKeysState state;
    // An empty registry will do, as only names, block ids and indexes are read from the list.
    for (const TProgrammeTable& t : ProgrammeTables(TTableRegistry{}, model)) {
        if (t.Name != "Flex buttons" && t.Name != "Dial strings") continue;
        for (const TTableBlock& b : t.Blocks) {
            const auto found = blocks.find(b.Id);
            // A block the programme lacks becomes an empty image, so its place in Keys is still
            // kept.
            const ByteString image = found == blocks.end() ? ByteString() : found->second;
            if (t.Name == "Dial strings") {
                state.Strings = image;
            } else {
                if (state.Keys.size() <= static_cast<std::size_t>(b.Index)) state.Keys.resize(static_cast<std::size_t>(b.Index) + 1);
                state.Keys[static_cast<std::size_t>(b.Index)] = image;
            }
        }
    }
    return state;
}

namespace {

ByteString& KeysBlock(TBlocks& blocks) { return blocks.at(TFlexButtons::BlockId); }
ByteString& StringsBlock(TBlocks& blocks, int model) {
    for (const TProgrammeTable& t : ProgrammeTables(TTableRegistry{}, model))
        if (t.Name == "Dial strings") return blocks.at(t.Blocks.at(0).Id);
    throw std::runtime_error("no dial strings block");
}

// Slot counts extensions from 0 and Key counts from 1, as the scan in FileWithMovedKeys passes
// them.
ByteString Record(const ByteString& keys, const TKeyPosition& p) {
    return keys.substr(static_cast<std::size_t>(TFlexButtons::RecordOffset(p.Slot, p.Key)), TFlexButtons::RecSize);
}
void PutRecord(ByteString& keys, const TKeyPosition& p, const ByteString& record) {
    keys.replace(static_cast<std::size_t>(TFlexButtons::RecordOffset(p.Slot, p.Key)), TFlexButtons::RecSize, record);
}
void PutString(ByteString& strings, int slot, const std::string& text) {
    strings.replace(static_cast<std::size_t>(slot) * TDialStrings::RecSize, 33, CountedField(text, 33));
}
// Takes the record by value, so the caller's copy stays as it was. Slot 300 is written as 1 and
// 44, high byte first.
ByteString PointedAt(ByteString record, int slot) {
    record[2] = static_cast<char>(slot / 256);
    record[3] = static_cast<char>(slot % 256);
    return record;
}

}  // namespace

TBlocks FileWithMovedKeys(const TBlocks& before, int model) {
    TBlocks file = before;
    ByteString& keys = KeysBlock(file);
    ByteString& strings = StringsBlock(file, model);
    const TKeysState unit = UnitOf(before, model);
    std::vector<TKeyPosition> dialling, other;
    for (int i = 0; i < 4; ++i)
        for (int b = 1; b <= 36; ++b) {
            // Read as unsigned, since a plain char could hold 255 as -1 and miss the test below.
            const int code = static_cast<unsigned char>(Record(keys, {i, b})[0]);
            if (DialStringSlotOf(unit.Keys, {i, b}) >= 0) dialling.push_back({i, b});
            else if (code != 255 && code != 0) other.push_back({i, b});
        }
    if (dialling.size() < 3 || other.empty()) throw std::runtime_error("the generated programme has too few keys");
    // The scan runs by extension, then by key, so the same programme and model give the same four
    // keys.
    const TKeyPosition a = dialling[0], b = dialling[1], d = dialling[2], c = other[0];
    const int slotA = DialStringSlotOf(unit.Keys, a), slotD = DialStringSlotOf(unit.Keys, d);
    // Both records are saved before any write: key b and key c are overwritten below, yet recordB
    // is used twice and recordC twice.
    const ByteString recordB = Record(keys, b), recordC = Record(keys, c);
    // Third slot from the end: a table of 100 strings gives slot 97.
    int free = static_cast<int>(strings.size() / TDialStrings::RecSize) - 3;
    // A goes; B dials another number from A's slot; C becomes a key with a
    // new number in a free slot; D goes and its string is emptied.
    PutRecord(keys, a, recordC);
    PutRecord(keys, b, PointedAt(recordB, slotA));
    PutString(strings, slotA, "222333");
    PutRecord(keys, c, PointedAt(recordB, free));
    PutString(strings, free, "4445556");
    PutRecord(keys, d, recordC);
    PutString(strings, slotD, "");
    return file;
}

TProgrammeFile ProgrammeOf(const TBlocks& blocks, int model) {
    TProgrammeFile file;
    file.Model = model;
    file.Blocks = blocks;
    return file;
}

}  // namespace pbx::test
