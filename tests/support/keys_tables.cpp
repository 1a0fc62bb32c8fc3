/*
 * Builds raw table images in memory and hangs the tables on one registry, so that tests can read
 * and change keys without a PBX. The constructor fills the numbering first, because extension
 * numbers are encoded through it, then the extensions, dial strings, NDSS keys and flexible keys.
 * The setters afterwards patch bytes at computed record offsets, while reads go through the
 * tables' own decoding.
 */
#include "support/keys_tables.h"

#include <stdexcept>

namespace pbx::test {

// The count goes in first and the padding last: "7" at width 4 gives 01 37 FF FF, and an empty
// text gives 00 FF FF FF. The text must be shorter than width, since resize also cuts.
ByteString CountedField(const std::string& text, int width) {
    ByteString field(1, static_cast<char>(text.size()));
    field += text;
    field.resize(static_cast<size_t>(width), static_cast<char>(0xFF));
    return field;
}

KeysTables::KeysTables(int model, std::vector<std::string> extensions, int dialSlots) : Comm(model) {
    Flex = std::make_unique<TFlexNumber>(Comm, &Registry);
    Ext = std::make_unique<TMainExtParameters>(Comm, &Registry);
    Dial = std::make_unique<TDialStrings>(Comm, &Registry);
    Ndss = std::make_unique<TNDSSkeyTable>(Comm, &Registry);
    Keys = std::make_unique<TFlexButtons>(Comm, &Registry);
    // The registry gets plain pointers; the unique_ptr members own the tables.
    Registry.FlexNumber = Flex.get();
    Registry.ExtParameters = Ext.get();
    Registry.DialStrings = Dial.get();
    Registry.NDSSkeyTable = Ndss.get();
    Registry.FlexButtons = Keys.get();

    Flex->Blocks[0].clear();
    // Each plan entry takes 8 bytes: a 4-byte counted field, then 4 bytes of which SetPlan uses
    // the first.
    for (int j = 0; j < Flex->PlanCount; ++j) Flex->Blocks[0] += CountedField("", 4) + Bytes({0, 0, 0, 0});
    Flex->Blocks[1].clear();
    for (int k = 0; k < Flex->FeatureCount; ++k) Flex->Blocks[1] += CountedField("", 8);
    SetPlan(1, "1", 2);
    SetPlan(22, "6", 2);
    SetFeature(3, "7");

    int n = static_cast<int>(extensions.size());
    Ext->ExtCount = n;
    Ext->Blocks[0].clear();
    // An extension record is 80 bytes, its first four preset to FF.
    for (int i = 0; i < n; ++i) Ext->Blocks[0] += Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + ByteString(76, '\0');
    Ext->Blocks[1] = ByteString(static_cast<size_t>(n) * 16, '\0');
    for (int i = 0; i < n; ++i) {
        if (Ext->SetExtNumber(*Flex, i, extensions[i]) != erDone)
            throw std::runtime_error("KeysTables: cannot encode " + extensions[i]);
        Ext->SetExtName(i, "Ext " + extensions[i]);
    }

    Dial->SlotCount = dialSlots;
    Dial->Blocks[0].clear();
    for (int i = 0; i < dialSlots; ++i) Dial->Blocks[0] += CountedField("", 33) + ByteString(3, '\0');

    Ndss->Blocks[0].clear();
    // Each record adds up to 48 bytes (4 + 1 + 2 + 13 + 28); the 01 at offset 4 marks the key
    // unused, as in SetNdssKey.
    for (int k = 0; k < TNDSSkeyTable::RecCount; ++k)
        Ndss->Blocks[0] += ByteString(4, '\0') + Bytes({0x01}) + ByteString(2, '\0') + CountedField("", 13) +
                           ByteString(28, '\0');

    // An empty key: code 0, no numbers (FF FF FF FF).
    const ByteString emptyKey = Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    auto keyBlock = [&](int slotSize) {
        ByteString block;
        for (int k = 0; k < n * slotSize / TFlexButtons::RecSize; ++k) block += emptyKey;
        return block;
    };
    Keys->ExtCount = n;
    Keys->Blocks[0] = keyBlock(TFlexButtons::SlotSize);
    if (TFlexButtons::HasUpperBlocks(model)) {
        Keys->Blocks[1] = keyBlock(TFlexButtons::UpperSlotSize);
        Keys->Blocks[2] = ByteString(static_cast<size_t>(n) * TFlexButtons::UpperSlotSize, '\0');
    }
}

void KeysTables::SetPlan(int entry, const std::string& leading, int additional) {
    // Entries count from 1, so entry 22 starts at byte 168.
    size_t at = static_cast<size_t>(entry - 1) * 8;
    Flex->Blocks[0].replace(at, 4, CountedField(leading, 4));
    Flex->Blocks[0][at + 4] = static_cast<char>(additional);
}

void KeysTables::SetFeature(int k, const std::string& number) {
    Flex->Blocks[1].replace(static_cast<size_t>(k) * 8, 8, CountedField(number, 8));
}

void KeysTables::SetNdssKey(int k, const std::string& digits, bool used) {
    size_t at = static_cast<size_t>(k) * TNDSSkeyTable::RecSize;
    ByteString& block = Ndss->Blocks[0];
    block[at + 4] = used ? '\0' : '\x01';
    block.replace(at + 7, 13, CountedField(digits, 13));
}

// Goes round the button encoding, so a test can store codes and parameters of its choice. The
// extension must already be in the table, or this throws.
void KeysTables::PutKey(const std::string& ext, int b, int code, int paramB, int paramW) {
    int i = -1;
    if (Ext->FindExtension(*Flex, ext, i) != erDone) throw std::runtime_error("PutKey: no extension " + ext);
    int block = b <= 36 ? 0 : 1;
    ByteString data = Keys->GetBlock(block);
    size_t at = static_cast<size_t>(TFlexButtons::RecordOffset(i, b));
    data[at] = static_cast<char>(code);
    data[at + 1] = static_cast<char>(paramB);
    // The word is stored high byte first: 300 becomes 01 2C.
    data[at + 2] = static_cast<char>(paramW >> 8);
    data[at + 3] = static_cast<char>(paramW & 0xFF);
    Keys->SetBlock(block, data);
}

TFBFbinData KeysTables::Key(const std::string& ext, int b) const {
    TFBFbinData rec(b);
    Keys->GetButton(ext, b, rec);
    return rec;
}

std::vector<int> KeysTables::UsedDialSlots() const {
    std::vector<int> used;
    for (int i = 0; i < Dial->SlotCount; ++i)
        if (!Dial->GetDialString(i).empty()) used.push_back(i);
    return used;
}

}  // namespace pbx::test
