/*
 * Collects the places that name a number, in a fixed order: extension keys first, then NDSS keys,
 * then speed dials. WhereUsed walks the tables and leaves each matching NDSS key to AddNdssKeys,
 * which searches the extensions' key records for it and appends to the same list. NDSS keys and
 * speed dials are passed over when a table they need is absent.
 */
#include "views/where_used.h"

#include <algorithm>

#include "flexbuttons/key_references.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/ansi_codepage.h"
#include "tables/held_blocks.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"

namespace pbx {

namespace {

constexpr int fcNDSS = 21;

// The keys whose function is NDSS and whose byte parameter is the NDSS key k.
void AddNdssKeys(const TTableRegistry& tables, int k, const std::string& keyNumber, std::vector<TUsePlace>& uses) {
    const TFlexButtons& keys = *tables.FlexButtons;
    const TMainExtParameters& ext = *tables.ExtParameters;
    // Only slots held whole in block 0 count, and no more than there are extensions, so a short
    // block ends the search early.
    const int slots = std::min(static_cast<int>(HeldBlock(keys, 0).size()) / TFlexButtons::SlotSize, ext.ExtCount);
    bool any = false;
    for (int i = 0; i < slots; ++i)
        for (int b = 1; b <= keys.MaxButtons(); ++b) {
            // Buttons 1 to 36 lie in block 0, those from 37 on in block 1.
            const ByteString& block = HeldBlock(keys, b <= 36 ? 0 : 1);
            const int at = TFlexButtons::RecordOffset(i, b);
            // The sign is tested before the cast, since a negative offset would turn into a huge
            // size; a record that runs past the held bytes is skipped.
            if (at < 0 || static_cast<std::size_t>(at) + TFlexButtons::RecSize > block.size()) continue;
            if (ByteAt(block, static_cast<std::size_t>(at)) != fcNDSS ||
                ByteAt(block, static_cast<std::size_t>(at) + 1) != k)
                continue;
            std::string owner;
            ext.GetExtNumber(*tables.FlexNumber, i, owner);
            uses.push_back({TUsePlace::NdssKey,
                            "NDSS key " + std::to_string(k) + " (" + keyNumber + "): key " + std::to_string(b) + " of " +
                                owner,
                            owner, b, -1});
            any = true;
        }
    // An NDSS key that no extension carries still gets one entry, with an empty extension and
    // button 0.
    if (!any)
        uses.push_back({TUsePlace::NdssKey,
                        "NDSS key " + std::to_string(k) + " (" + keyNumber + "): on no extension's key", {}, 0, -1});
}

}  // namespace

std::vector<TUsePlace> WhereUsed(const TTableRegistry& tables, const std::string& number) {
    std::vector<TUsePlace> uses;
    // An empty number would otherwise match every speed dial whose number is empty.
    if (number.empty()) return uses;
    for (const TKeyReference& key : KeysNamingNumber(tables, number))
        uses.push_back({TUsePlace::Key, KeyReferenceText(key), key.Extension, key.Button, -1});
    if (tables.NDSSkeyTable != nullptr && tables.FlexButtons != nullptr && tables.ExtParameters != nullptr &&
        tables.FlexNumber != nullptr)
        for (int k = 1; k <= tables.NDSSkeyTable->KeyCount(); ++k)
            if (tables.NDSSkeyTable->GetKeyDigits(k) == number || tables.NDSSkeyTable->GetKeyNumber(k) == number)
                AddNdssKeys(tables, k, tables.NDSSkeyTable->GetKeyNumber(k), uses);
    if (tables.SpeedDials != nullptr && tables.SpeedDials->IsValid())
        for (int i = 0; i < TSpeedDials::EntryCount; ++i) {
            std::string dial, name;
            tables.SpeedDials->GetSpeedDial(i, dial, name);
            // The match is exact: a stored number with a prefix in front of the extension's digits
            // does not count.
            if (dial != number) continue;
            const std::string shown = AnsiToUtf8(name);
            uses.push_back({TUsePlace::SpeedDial,
                            "speed dial " + std::to_string(i) + (shown.empty() ? "" : " (" + shown + ")"), {}, 0, i});
        }
    return uses;
}

}  // namespace pbx
