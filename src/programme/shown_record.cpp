/*
 * Turns a byte position in a table's block into the name and field texts a user would recognise.
 * ShowRecord divides the offset by the record size of that table and block, then asks the matching
 * table object in the registry for the texts. Tables that are absent from the registry or not
 * handled here end in a plain description by byte and block, apart from the flexible keys, which
 * ShowKey handles without their table, and the ICD groups, which need none.
 */
#include "programme/shown_record.h"

#include <exception>

#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {

namespace {

std::string Quoted(const std::string& text) { return text.empty() ? "(empty)" : "\"" + text + "\""; }
std::string OrNone(const std::string& text) { return text.empty() ? "(none)" : text; }

// Needs both the extension table and the numbering table; without either one the number stays
// empty.
std::string ExtensionNumber(const TTableRegistry& r, int i) {
    std::string number;
    if (r.ExtParameters != nullptr && r.FlexNumber != nullptr) r.ExtParameters->GetExtNumber(*r.FlexNumber, i, number);
    return number;
}

// Record 4 without a number reads "extension record 5", since users count from 1.
std::string ExtensionWhat(const TTableRegistry& r, int i) {
    const std::string number = ExtensionNumber(r, i);
    return number.empty() ? "extension record " + std::to_string(i + 1) : "extension " + number;
}

// Dereferences ExtParameters without a test, so callers check it first, as ShowRecord does. A
// getter that does not return erDone shows as "(none)" in its own field and leaves the others
// intact.
TShownRecord ShowExtension(const TTableRegistry& r, int i) {
    const TMainExtParameters& t = *r.ExtParameters;
    std::string name;
    int cos = 0;
    return {ExtensionWhat(r, i),
            {{"number", OrNone(ExtensionNumber(r, i))},
             {"name", t.GetExtName(i, name) == erDone ? Quoted(AnsiToUtf8(name)) : "(none)"},
             {"COS", t.GetCOS(i, cos) == erDone ? std::to_string(cos) : "(none)"}}};
}

// `slot` counts from 0 and `key` from 1. `label` chooses which of the two texts, the label or the
// function, becomes the single field.
TShownRecord ShowKey(TTableRegistry& r, int slot, int key, bool label) {
    TShownRecord shown{ExtensionWhat(r, slot) + " key " + std::to_string(key), {}};
    std::string function, text;
    if (r.FlexButtons == nullptr || slot >= r.FlexButtons->ExtCount) {
        function = "(none)";
    } else {
        TFlexBtn_VTRitem item(key, r);
        try {
            item.LoadFromSlot(slot, *r.FlexButtons);
            function = item.GetFunctionName();
            for (int i = 0; i < 3; ++i)
                if (!item.GetParam(i).empty()) function += " " + item.GetParam(i);
            if (function.empty()) function = "(empty)";
            text = Quoted(AnsiToUtf8(item.GetLabel()));
        } catch (const std::exception& e) {
            // A key that cannot be decoded still gets its name and a reason, so one bad record
            // does not stop the caller's list.
            function = std::string("(cannot be shown: ") + e.what() + ")";
        }
    }
    if (label)
        shown.Fields.push_back({"label", text});
    else
        shown.Fields.push_back({"", function});
    return shown;
}

}  // namespace

// The key size lets two keys of one extension slot be decided separately, although the image keeps
// the slot as one record.
int MergeGrain(const std::string& table, int) { return table == "Flex buttons" ? TFlexButtons::RecSize : 0; }

TShownRecord ShowRecord(TTableRegistry& r, const std::string& table, int block, std::size_t offset) {
    // The offset may point anywhere inside a record; the integer divisions below round it down to
    // the record that holds it.
    const int at = static_cast<int>(offset);
    if (table == "Flex numbering" && r.FlexNumber != nullptr) {
        const TFlexNumber& t = *r.FlexNumber;
        const int record = at / t.RecSize;
        // Block 0 is asked for by a number from 1, the other blocks by the record index from 0.
        if (block == 0) {
            const int j = record + 1;
            const std::string lead = t.LeadingDigits(j);
            return {"numbering plan " + std::to_string(j),
                    {{"", lead.empty() ? std::string("(none)") : lead + " + " + std::to_string(t.AdditionalDigits(j)) + " digits"}}};
        }
        return {"feature number " + std::to_string(record), {{"", OrNone(t.FeatureNumber(record))}}};
    }
    // Main records and COS records differ in size, but dividing by the right one gives the same
    // extension index.
    if (table == "Extensions" && r.ExtParameters != nullptr)
        return ShowExtension(r, at / (block == 0 ? r.ExtParameters->MainRecSize : r.ExtParameters->CosRecSize));
    if (table == "Speed dials" && r.SpeedDials != nullptr) {
        const int i = at / TSpeedDials::RecSize;
        std::string number, name;
        r.SpeedDials->GetSpeedDial(i, number, name);
        return {"speed dial " + std::to_string(i), {{"name", Quoted(AnsiToUtf8(name))}, {"number", OrNone(number)}}};
    }
    if (table == "Dial strings" && r.DialStrings != nullptr) {
        const int i = at / TDialStrings::RecSize;
        return {"dial string " + std::to_string(i), {{"", Quoted(r.DialStrings->GetDialString(i))}}};
    }
    if (table == "NDSS key table" && r.NDSSkeyTable != nullptr) {
        const int k = at / TNDSSkeyTable::RecSize;
        const TNDSSkeyTable& t = *r.NDSSkeyTable;
        return {k == 0 ? "NDSS record 0" : "NDSS key " + std::to_string(k),
                {{"", t.IsKeyUsed(k) ? OrNone(t.GetKeyNumber(k)) : "(not used)"}}};
    }
    if (table == "Flex buttons") {
        // With 576-byte slots and 16-byte keys, offset 1200 of block 0 is slot 2, and the 48 bytes
        // left over give index 3, so key 4.
        const int slotSize = block == 0 ? TFlexButtons::SlotSize : TFlexButtons::UpperSlotSize;
        const int slot = at / slotSize;
        const int index = at % slotSize / TFlexButtons::RecSize;
        if (block == 0) return ShowKey(r, slot, index + 1, false);
        // The upper keys continue the count of block 0: index 0 is key 37 and index 47 is key 84.
        if (block == 1) return ShowKey(r, slot, index + 37, false);
        return ShowKey(r, slot, index + 1, true);
    }
    // Offset 104 gives 104 / 52 + 1, so "ICD group 3".
    if (table == "ICD groups") return {"ICD group " + std::to_string(at / 52 + 1), {}};
    return {table + " record at byte " + std::to_string(offset) + " of block " + std::to_string(block), {}};
}

}  // namespace pbx
