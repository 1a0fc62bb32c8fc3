/*
 * Turns record positions in the tables into names a user knows, such as "extension 101 key 3".
 * Names of extensions and keys go through ExtensionNumberOf, which needs both the extension and
 * the numbering table of the registry; when it finds no number, the name falls back on the
 * record's position.
 */
#include "programme/record_names.h"

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {

namespace {

constexpr int kKeysPerSlot = TFlexButtons::SlotSize / TFlexButtons::RecSize;        // 36
constexpr int kUpperPerSlot = TFlexButtons::UpperSlotSize / TFlexButtons::RecSize;  // 48

}  // namespace

// Returns an empty string when a table is absent or the lookup fails; the clear drops whatever a
// failed lookup may have left in number.
std::string ExtensionNumberOf(const TTableRegistry& tables, int record) {
    std::string number;
    if (tables.ExtParameters == nullptr || tables.FlexNumber == nullptr) return number;
    if (tables.ExtParameters->GetExtNumber(*tables.FlexNumber, record, number) != erDone) number.clear();
    return number;
}

// The fallback counts from one: record 0 becomes "extension record 1".
std::string ExtensionName(const TTableRegistry& tables, int record) {
    const std::string number = ExtensionNumberOf(tables, record);
    return number.empty() ? "extension record " + std::to_string(record + 1) : "extension " + number;
}

// A key slot has the same index as its extension record; key is already counted from one.
std::string KeyName(const TTableRegistry& tables, int slot, int key) {
    return ExtensionName(tables, slot) + " key " + std::to_string(key);
}

// Block 0, unit 75: 75 / 36 is slot 2, the remainder 3 gives key 4. Block 1, unit 50: 50 / 48 is
// slot 1, the remainder 2 gives key 36 + 2 + 1 = 39. In the label block the same unit is key 3.
std::string KeyRecordName(const TTableRegistry& tables, int block, int unit) {
    if (block == 0) return KeyName(tables, unit / kKeysPerSlot, unit % kKeysPerSlot + 1);
    const int slot = unit / kUpperPerSlot, index = unit % kUpperPerSlot;
    if (block == 1) return KeyName(tables, slot, kKeysPerSlot + index + 1);
    return KeyName(tables, slot, index + 1) + " label";
}

std::string RecordName(const TPbxBaseData& table, int block, int record) {
    // Used for a table without a registry, so the naming below needs no null test of its own.
    static const TTableRegistry none;
    const TTableRegistry& tables = table.Registry != nullptr ? *table.Registry : none;
    const std::string n = std::to_string(record);
    if (dynamic_cast<const TFlexButtons*>(&table) != nullptr)
        return ExtensionName(tables, record) + (block == 2 ? " key labels" : block == 1 ? " keys 37 to 84" : " keys");
    if (dynamic_cast<const TMainExtParameters*>(&table) != nullptr)
        return ExtensionName(tables, record) + (block == 1 ? " COS" : "");
    if (dynamic_cast<const TFlexNumber*>(&table) != nullptr)
        return block == 0 ? "numbering plan " + std::to_string(record + 1) : "feature number " + n;
    if (dynamic_cast<const TSpeedDials*>(&table) != nullptr) return "speed dial " + n;
    if (dynamic_cast<const TDialStrings*>(&table) != nullptr) return "dial string " + n;
    // NDSS keys use the record index as their number, so record 0 is no key and is named apart;
    // ICD groups below count from one instead.
    if (dynamic_cast<const TNDSSkeyTable*>(&table) != nullptr) return record == 0 ? "NDSS record 0" : "NDSS key " + n;
    if (dynamic_cast<const TICDgroups*>(&table) != nullptr) return "ICD group record " + std::to_string(record + 1);
    return "record " + n + " of block " + std::to_string(block);
}

}  // namespace pbx
