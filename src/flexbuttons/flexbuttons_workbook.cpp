#include "flexbuttons/flexbuttons_workbook.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "link/byte_string.h"
#include "tables/ansi_codepage.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_dial_strings.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {

namespace {

TFlexButtons& KeysOf(TTableRegistry& tables) {
    if (!tables.FlexButtons || !tables.ExtParameters || !tables.FlexNumber)
        throw std::logic_error("Flex buttons workbook: the keys and extension tables are not available");
    return *tables.FlexButtons;
}

// The slot (index in the extension table) of every extension number; the
// first record wins where two hold the same number, as FindExtension finds it.
std::map<std::string, int> ExtensionSlots(const TTableRegistry& tables) {
    std::map<std::string, int> slots;
    std::string number;
    for (int i = 0; i < tables.ExtParameters->ExtCount; ++i)
        if (tables.ExtParameters->GetExtNumber(*tables.FlexNumber, i, number) == erDone && !number.empty())
            slots.emplace(number, i);
    return slots;
}

// The dial string slot key b of extension slot i refers to, -1 for a key
// without one. Read from the raw record (code in byte 0, slot in bytes 2-3),
// so a number reference elsewhere in it that cannot be decoded does not matter.
int DialStringSlotOfKey(const TFlexButtons& keys, int i, int b) {
    int offset = TFlexButtons::RecordOffset(i, b);
    int block = b <= 36 ? 0 : 1;
    if (offset < 0 || static_cast<int>(keys.Blocks.size()) <= block) return -1;
    const ByteString& data = keys.GetBlock(block);
    if (static_cast<std::size_t>(offset) + 4 > data.size()) return -1;
    if (!UsesDialStringSlot(ByteAt(data, offset))) return -1;
    return ByteAt(data, offset + 2) * 256 + ByteAt(data, offset + 3);
}

// How many keys of the whole table refer to each dial string slot.
std::map<int, int> DialStringReferences(const TFlexButtons& keys) {
    std::map<int, int> refs;
    if (keys.Blocks.empty()) return refs;
    int slots = static_cast<int>(keys.GetBlock(0).size()) / TFlexButtons::SlotSize;
    for (int i = 0; i < slots; ++i)
        for (int b = 1; b <= keys.MaxButtons(); ++b)
            if (int s = DialStringSlotOfKey(keys, i, b); s >= 0) ++refs[s];
    return refs;
}

std::string Line(const char* format, const std::string& ext, int b, const std::string& name = {}) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, ext.c_str(), b, name.c_str());
    return buffer;
}

// Sets parameter i as the grid lets it be typed: a column the grid does not
// edit must hold the text it shows, a choice column one of its choices. A
// locked key's raw values ("B 3") therefore never pass as a choice.
bool ApplyParam(TFlexBtn_VTRitem& item, int i, const std::string& text) {
    switch (item.GetEditKind(i + 1)) {
        case 0: return text == item.GetParam(i);
        case 2: {
            TStringList choices;
            item.FillPickList(choices, i + 1);
            bool found = false;
            for (const std::string& c : choices) found = found || c == text;
            if (!found) return false;
            break;
        }
        default: break;
    }
    item.SetParam(i, text);
    return true;
}

void LoadSheet(TTableRegistry& tables, const TWorksheet& sheet, int slot, std::map<int, int>& refs,
               std::vector<std::string>& errors) {
    TFlexButtons& keys = *tables.FlexButtons;
    const std::string& ext = sheet.Name();
    const int maxButtons = keys.MaxButtons();
    TDoubleStringList rows;
    ReadSheet(sheet, rows);
    for (std::size_t r = 1; r < rows.Count(); ++r) {
        TStringList cells = rows.Row(r);
        if (cells.size() < 6) cells.resize(6);
        int b = StrToIntOrMinusOne(cells[0]);
        if (b < 1 || b > maxButtons) {
            errors.push_back(Line(btnnumbermsg, ext, b));
            continue;
        }
        TFlexBtn_VTRitem item(b, tables);
        // The slot the key holds now; the new item starts without one.
        const int oldSlot = DialStringSlotOfKey(keys, slot, b);
        // The dial string slot the new function took (InitButton), -1 for none.
        int taken = -1;
        auto giveBack = [&] {
            if (taken >= 0 && tables.DialStrings) tables.DialStrings->ClearDialString(taken);
        };
        try {
            item.SetFunctionName(cells[1]);
        } catch (const std::exception& e) {
            // E.g. no free dial string slot: the load cannot go on.
            throw std::runtime_error(ext + ", btn " + std::to_string(b) + ": " + e.what());
        }
        if (item.Formatter && UsesDialStringSlot(item.BinData.FuncCode)) taken = item.BinData.ParamW;
        if (item.IsLocked()) {
            giveBack();
            errors.push_back(Line(unknownfunctionmsg, ext, b, cells[1]));
            continue;
        }
        // A text the function cannot take (a value outside its option list, a
        // number that cannot be encoded) is the row's fault, as an invalid
        // text is: the row is reported and the load goes on. The table is
        // unchanged by a store that raised.
        bool stored = false;
        try {
            bool typed = true;
            for (int i = 0; i < 3 && typed; ++i) typed = ApplyParam(item, i, cells[2 + i]);
            item.SetLabel(Utf8ToAnsi(cells[5]));
            if (typed && item.IsValid()) {
                item.SaveToSlot(slot, keys);
                stored = true;
            }
        } catch (const std::exception&) {
            stored = false;
        }
        if (!stored) {
            // No "?" string of a key that was never stored may reach the PBX.
            giveBack();
            errors.push_back(Line(wrongparamsmsg, ext, b));
            continue;
        }
        // The replaced key's dial string goes back unless another key still
        // refers to it (or the new key took the same slot).
        int newSlot = UsesDialStringSlot(item.BinData.FuncCode) ? item.BinData.ParamW : -1;
        if (newSlot >= 0) ++refs[newSlot];
        if (oldSlot >= 0 && --refs[oldSlot] <= 0 && oldSlot != newSlot && tables.DialStrings)
            tables.DialStrings->ClearDialString(oldSlot);
    }
}

}  // namespace

void SaveFlexButtonsWorkbook(TTableRegistry& tables, const std::string& path) {
    TFlexButtons& keys = KeysOf(tables);
    TDoubleStringList list;
    FillExtensionList(*tables.ExtParameters, *tables.FlexNumber, list);
    SortRowsByColumn(list, 0);
    const std::map<std::string, int> slots = ExtensionSlots(tables);
    const int maxButtons = keys.MaxButtons();
    TWorkbook book;
    for (std::size_t e = 0; e < list.Count(); ++e) {
        const std::string& ext = list.Row(e).at(0);
        auto found = slots.find(ext);
        if (found == slots.end()) continue;
        TWorksheet& sheet = book.AddSheet(ext);
        WriteHeaderRow(sheet, FlexButtonsSheetHeader, 0);
        for (int b = 1; b <= maxButtons; ++b) {
            TFlexBtn_VTRitem item(b, tables);
            item.LoadFromSlot(found->second, keys);
            item.WriteToSheet(sheet, static_cast<uint32_t>(b));
        }
    }
    book.WriteToFile(path);
}

void LoadFlexButtonsWorkbook(TTableRegistry& tables, const std::string& path, std::vector<std::string>& errors) {
    TWorkbook book;
    book.ReadFromFile(path);
    LoadFlexButtonsWorkbook(tables, book, errors);
}

void LoadFlexButtonsWorkbook(TTableRegistry& tables, const TWorkbook& book, std::vector<std::string>& errors) {
    TFlexButtons& keys = KeysOf(tables);
    const std::map<std::string, int> slots = ExtensionSlots(tables);
    std::map<int, int> refs = DialStringReferences(keys);
    for (std::size_t s = 0; s < book.SheetCount(); ++s) {
        const TWorksheet& sheet = book.Sheet(s);
        auto found = slots.find(sheet.Name());
        if (found == slots.end()) {
            errors.push_back(wrongextnumbermsg + sheet.Name());
            continue;
        }
        LoadSheet(tables, sheet, found->second, refs, errors);
    }
}

}  // namespace pbx
