/*
 * Moves the speed dial entries between the table, the view's rows of text and a workbook sheet.
 * LoadFromTable makes one row per entry; SaveToTable compares each row with its entry and collects
 * the accepted changes before writing, since the table takes number and name in one call. Both
 * rely on row i being entry i. Workbook loads change the rows, not the table.
 */
#include "views/frame_SpeedDial.h"

#include "editors/editor_filters.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/table_text.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

namespace {

// The characters a speed dial number may hold.
bool IsDialNumber(const std::string& text) {
    // An empty text holds no wrong character and so passes, which lets SaveToTable clear a number.
    return text.find_first_not_of("0123456789*#TPF[]") == std::string::npos;
}

}  // namespace

void TSpeedDialDSlist::LoadFromTable(const TSpeedDials& table) {
    Clear();
    for (int i = 0; i < TSpeedDials::EntryCount; ++i) {
        std::string number, name;
        // The table's calls take the number before the name, but the row built below has the name
        // first.
        table.GetSpeedDial(i, number, name);
        // Numbers are texts of the record too: any byte they hold must survive.
        Add({std::to_string(i), AnsiToUtf8(name), AnsiToUtf8(number)});
    }
}

TImportReport TSpeedDialDSlist::SaveToTable(TSpeedDials& table) const {
    TImportReport report;
    for (int i = 0; i < TSpeedDials::EntryCount && static_cast<std::size_t>(i) < Count(); ++i) {
        const TStringList& row = Row(static_cast<std::size_t>(i));
        auto cell = [&row](std::size_t c) { return c < row.size() ? row[c] : std::string(); };
        std::string number, name;
        table.GetSpeedDial(i, number, name);
        TRowOutcome outcome;
        // A value that reads as it stands is not written again, so bytes
        // nobody edited stay as the PBX sent them.
        std::string newName = name, newNumber = number, ansi, bad;
        // newName and newNumber start as the stored bytes and change only in the accepting
        // branches, so a kept or refused value keeps its old bytes.
        if (!TryUtf8ToAnsi(cell(colName), ansi, &bad)) {
            outcome.Refuse("name", cell(colName), CodePageRefusal(bad));
        } else if (ansi == name) {
            outcome.Keep("name");
        } else if (const std::string why = ExactTextProblem(ansi); !why.empty()) {
            outcome.Refuse("name", cell(colName), why);
        } else {
            newName = ansi;
            outcome.Store("name");
        }
        if (!TryUtf8ToAnsi(cell(colDial), ansi, &bad)) {
            outcome.Refuse("number", cell(colDial), CodePageRefusal(bad));
        } else if (ansi == number) {
            // Equality is tested before IsDialNumber, so a stored number with other characters is
            // not refused while its cell stays unedited.
            outcome.Keep("number");
        } else if (!IsDialNumber(ansi)) {
            // A '+' or a letter is named with its reason; a separator only needs leaving out.
            const std::string why = DialNumberProblem(cell(colDial));
            outcome.Refuse("number", cell(colDial), why.empty() ? "a number holds only 0-9, *, #, T, P, F, [ and ]" : why);
        } else {
            newNumber = ansi;
            outcome.Store("number");
        }
        // One call writes both fields: with a new number "124" and a refused name it passes "124"
        // and the old name. With no accepted change the entry is not written.
        if (newName != name || newNumber != number) table.SetSpeedDial(i, newNumber, newName);
        const std::size_t refusedBefore = report.Refused.size();
        outcome.AddTo(report, "Speed dial " + std::to_string(i));
        if (report.Refused.size() > refusedBefore) report.RefusedRows.push_back(static_cast<std::size_t>(i));
    }
    return report;
}

void TSpeedDialDSlist::SaveToWorkbook(const std::string& path) const {
    SaveListToWorkbook(path, SpeedDialsSheetName, SpeedDialsSheetHeader, *this);
}

void TSpeedDialDSlist::AddToWorkbook(TWorkbook& book) const { AddListSheet(book, SpeedDialsSheetName, SpeedDialsSheetHeader, *this); }

// The true goes with "#" cells that count from 0, so the cell equals the entry index.
void TSpeedDialDSlist::LoadFromWorkbook(const std::string& path) { LoadListFromWorkbook(path, *this, true); }

void TSpeedDialDSlist::ImportFrom(const TWorksheet& sheet, TImportReport* report) {
    ImportSheet(sheet, *this, true, report, "Speed dial");
}

}  // namespace pbx
