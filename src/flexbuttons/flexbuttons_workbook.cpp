#include "flexbuttons/flexbuttons_workbook.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/dial_string_slots.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/held_blocks.h"
#include "link/byte_string.h"
#include "tables/ansi_codepage.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/table_text.h"
#include "views/row_import.h"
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

std::string Line(const char* format, const std::string& ext, int b, const std::string& name = {}) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, ext.c_str(), b, name.c_str());
    return buffer;
}

// The texts the key shows now equal the row's: the row changes nothing.
bool RowShowsKey(TTableRegistry& tables, int slot, int b, const TStringList& cells) {
    TFlexBtn_VTRitem now(b, tables);
    try {
        now.LoadFromSlot(slot, *tables.FlexButtons);
    } catch (const std::exception&) {
        return false;  // a key that cannot be read is not what the row shows
    }
    if (cells[1] != now.GetFunctionName() || cells[5] != AnsiToUtf8(now.GetLabel())) return false;
    for (int i = 0; i < 3; ++i)
        if (cells[2 + i] != now.GetParam(i)) return false;
    return true;
}

void LoadSheet(TTableRegistry& tables, const TWorksheet& sheet, int slot, std::map<int, int>& refs,
               std::vector<std::string>& errors, TImportReport* report) {
    TFlexButtons& keys = *tables.FlexButtons;
    const std::string& ext = sheet.Name();
    const int maxButtons = keys.MaxButtons();
    TDoubleStringList rows;
    ReadSheet(sheet, rows);
    // Every refusal goes to the error lines and, with a report, to its refusals.
    auto refuse = [&](std::string line) {
        if (report) report->Refused.push_back(line);
        errors.push_back(std::move(line));
    };
    for (std::size_t r = 1; r < rows.Count(); ++r) {
        TStringList cells = rows.Row(r);
        if (cells.empty()) continue;  // a row without cells is no row of the sheet
        if (cells.size() < 6) cells.resize(6);
        int b = StrToIntOrMinusOne(cells[0]);
        if (b < 1 || b > maxButtons) {
            // The row names no key of this PBX: skipped, like a row whose "#" names no row.
            errors.push_back(Line(btnnumbermsg, ext, b));
            if (report) report->Skip("sheet " + ext + " row " + std::to_string(r + 1) + " (Btn '" + cells[0] + "')");
            continue;
        }
        const std::string labelCell = " (sheet " + ext + ", cell " + CellName(static_cast<uint32_t>(r), 5) + ")";
        if (!keys.HoldsLabel(b) && !cells[5].empty()) {
            // The PBX keeps no label for the key: the label is refused, named;
            // the rest of the row is loaded as without it.
            refuse(Line(wronglabelmsg, ext, b, cells[5]) + keys.NoLabelReason(b) + labelCell);
            cells[5].clear();
        }
        if (RowShowsKey(tables, slot, b, cells)) {
            if (report) ++report->Unchanged;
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
            refuse(Line(unknownfunctionmsg, ext, b, cells[1]));
            continue;
        }
        // A text the function cannot take (a value outside its option list, a
        // number that cannot be encoded) is the row's fault, as an invalid
        // text is: the row is reported and the load goes on. The table is
        // unchanged by a store that raised.
        std::string label, bad;
        if (!TryUtf8ToAnsi(cells[5], label, &bad)) {
            giveBack();
            refuse(Line(wronglabelmsg, ext, b, cells[5]) + CodePageRefusal(bad) + labelCell);
            continue;
        }
        if (const std::string why = ExactTextProblem(label); !why.empty() && label != item.GetLabel()) {
            giveBack();
            refuse(Line(wronglabelmsg, ext, b, cells[5]) + why + labelCell);
            continue;
        }
        bool stored = false;
        try {
            bool typed = true;
            for (int i = 0; i < 3 && typed; ++i) typed = item.SetTypedParam(i, cells[2 + i]);
            item.SetLabel(label);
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
            refuse(Line(wrongparamsmsg, ext, b));
            continue;
        }
        // The replaced key's dial string goes back unless another key still
        // refers to it (or the new key took the same slot).
        int newSlot = UsesDialStringSlot(item.BinData.FuncCode) ? item.BinData.ParamW : -1;
        if (newSlot >= 0) ++refs[newSlot];
        if (oldSlot >= 0 && --refs[oldSlot] <= 0 && oldSlot != newSlot && tables.DialStrings)
            tables.DialStrings->ClearDialString(oldSlot);
        if (report) ++report->Applied;
    }
}

}  // namespace

void SaveFlexButtonsWorkbook(TTableRegistry& tables, const std::string& path, std::vector<std::string>* notes) {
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
        if (!keys.HasKeySlot(found->second)) {
            if (notes)
                notes->push_back("Extension " + ext + " has no keys: its record " + std::to_string(found->second + 1) +
                                 " lies beyond the " + std::to_string(HeldBlock(keys, 0).size() / TFlexButtons::SlotSize) +
                                 " key slots of the PBX");
            continue;
        }
        TWorksheet& sheet = book.AddSheet(ext);
        WriteHeaderRow(sheet, FlexButtonsSheetHeader, 0);
        for (int b = 1; b <= maxButtons; ++b) {
            TFlexBtn_VTRitem item(b, tables);
            try {
                item.LoadFromSlot(found->second, keys);
            } catch (const EFlexFuncDecode& e) {
                throw std::runtime_error("extension " + ext + ", key " + std::to_string(b) + ": " + e.Reason() + " [" +
                                         e.what() + "]; program the key again (set-key) and save again");
            }
            item.WriteToSheet(sheet, static_cast<uint32_t>(b));
        }
    }
    book.WriteToFile(path);
}

void LoadFlexButtonsWorkbook(TTableRegistry& tables, const std::string& path, std::vector<std::string>& errors,
                             TImportReport* report) {
    TWorkbook book;
    book.ReadFromFile(path);
    LoadFlexButtonsWorkbook(tables, book, errors, report);
}

void LoadFlexButtonsWorkbook(TTableRegistry& tables, const TWorkbook& book, std::vector<std::string>& errors,
                             TImportReport* report) {
    TFlexButtons& keys = KeysOf(tables);
    const std::map<std::string, int> slots = ExtensionSlots(tables);
    std::map<int, int> refs = DialStringReferences(keys);
    for (std::size_t s = 0; s < book.SheetCount(); ++s) {
        const TWorksheet& sheet = book.Sheet(s);
        if (IsViewSheetName(sheet.Name())) {
            // Another view's sheet (a "Save all" workbook holds them): not keys, and no mistake either.
            if (report) report->SkippedSheets.push_back(sheet.Name());
            continue;
        }
        auto found = slots.find(sheet.Name());
        std::string refused;
        if (found == slots.end())
            refused = wrongextnumbermsg + sheet.Name();
        else if (!keys.HasKeySlot(found->second))
            refused = wrongextnumbermsg + sheet.Name() + " (the extension has no keys on this PBX)";
        if (!refused.empty()) {
            // The whole sheet is refused: one line.
            if (report) report->Refused.push_back(refused);
            errors.push_back(std::move(refused));
            continue;
        }
        LoadSheet(tables, sheet, found->second, refs, errors, report);
    }
}

}  // namespace pbx
