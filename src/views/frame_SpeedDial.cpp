#include "views/frame_SpeedDial.h"

#include "tables/ansi_codepage.h"
#include "tables/pbx_data_SpeedDial.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

void TSpeedDialDSlist::LoadFromTable(const TSpeedDials& table) {
    Clear();
    for (int i = 0; i < TSpeedDials::EntryCount; ++i) {
        std::string number, name;
        table.GetSpeedDial(i, number, name);
        Add({std::to_string(i), AnsiToUtf8(name), number});
    }
}

void TSpeedDialDSlist::SaveToTable(TSpeedDials& table) const {
    for (int i = 0; i < TSpeedDials::EntryCount && static_cast<std::size_t>(i) < Count(); ++i) {
        const TStringList& row = Row(static_cast<std::size_t>(i));
        auto cell = [&row](std::size_t c) { return c < row.size() ? row[c] : std::string(); };
        // An entry that reads as it stands is not written again, so bytes
        // nobody edited (text after a field's end) stay as the PBX sent them.
        std::string number, name;
        const std::string ansiName = Utf8ToAnsi(cell(colName));
        table.GetSpeedDial(i, number, name);
        if (number != cell(colDial) || name != ansiName) table.SetSpeedDial(i, cell(colDial), ansiName);
    }
}

void TSpeedDialDSlist::SaveToWorkbook(const std::string& path) const {
    SaveListToWorkbook(path, SpeedDialsSheetName, SpeedDialsSheetHeader, *this);
}

void TSpeedDialDSlist::AddToWorkbook(TWorkbook& book) const { AddListSheet(book, SpeedDialsSheetName, SpeedDialsSheetHeader, *this); }

void TSpeedDialDSlist::LoadFromWorkbook(const std::string& path) { LoadListFromWorkbook(path, *this, true); }

void TSpeedDialDSlist::ImportFrom(const TWorksheet& sheet) { ImportSheet(sheet, *this, true); }

}  // namespace pbx
