#include "views/frame_MainExtList.h"

#include <charconv>
#include <cstdint>

#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

namespace {

// The COS cell as a 16-bit signed number; 0 when it is no whole number.
int16_t CosValue(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return static_cast<int16_t>(value);
}

}  // namespace

void TMainExtDSlist::LoadFromTable(const TMainExtParameters& table, const TFlexNumber& flex) {
    Clear();
    for (int i = 0; i < table.ExtCount; ++i) {
        std::string number, name;
        int cos = 1;
        if (table.GetExtNumber(flex, i, number) != erDone) number.clear();
        if (table.GetExtName(i, name) != erDone) name.clear();
        if (table.GetCOS(i, cos) != erDone) cos = 1;
        Add({std::to_string(i + 1), number, AnsiToUtf8(name), std::to_string(cos)});
    }
}

std::vector<int> TMainExtDSlist::SaveToTable(TMainExtParameters& table, const TFlexNumber& flex) const {
    std::vector<int> refused;
    for (int i = 0; i < table.ExtCount && static_cast<std::size_t>(i) < Count(); ++i) {
        const TStringList& row = Row(static_cast<std::size_t>(i));
        auto cell = [&row](std::size_t c) { return c < row.size() ? row[c] : std::string(); };
        // A number or name that reads as it stands is not written again: the
        // record may hold it in another form (a reference, text after the
        // name), and rewriting it would change bytes nobody edited.
        std::string number, name;
        bool ok = true;
        if (table.GetExtNumber(flex, i, number) != erDone || number != cell(colExtension))
            ok = table.SetExtNumber(flex, i, cell(colExtension)) == erDone;
        const std::string ansiName = Utf8ToAnsi(cell(colName));
        if (table.GetExtName(i, name) != erDone || name != ansiName) table.SetExtName(i, ansiName);
        ok = table.SetCOS(i, CosValue(cell(colCOS))) == erDone && ok;
        if (!ok) refused.push_back(i);
    }
    return refused;
}

void TMainExtDSlist::SaveToWorkbook(const std::string& path) const {
    SaveListToWorkbook(path, ExtensionsSheetName, ExtensionsSheetHeader, *this);
}

void TMainExtDSlist::AddToWorkbook(TWorkbook& book) const { AddListSheet(book, ExtensionsSheetName, ExtensionsSheetHeader, *this); }

void TMainExtDSlist::LoadFromWorkbook(const std::string& path) { LoadListFromWorkbook(path, *this, false); }

void TMainExtDSlist::ImportFrom(const TWorksheet& sheet) { ImportSheet(sheet, *this, false); }

}  // namespace pbx
