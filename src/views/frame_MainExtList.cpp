/*
 * Carries extension records between the table and the rows of text the view edits, and between
 * those rows and a workbook sheet. LoadFromTable decodes each record into a row; SaveToTable goes
 * the other way and settles number, name and COS separately, so one refused value does not hold
 * back the other two. Row i stands for record i in both, so the rows must keep the table's order.
 * Workbook loads change the rows, not the table.
 */
#include "views/frame_MainExtList.h"

#include <cstdint>
#include <map>

#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/table_text.h"
#include "views/extension_number_check.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

namespace {

// The COS cell as 1..64; false for any other text (no sign, blank or wrap).
bool CosValue(const std::string& text, int& cos) {
    // Two characters at most keep cos within 99. A leading zero passes, so "07" gives 7; cos is
    // overwritten even when the result is false, as with "65".
    if (text.empty() || text.size() > 2) return false;
    cos = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        cos = cos * 10 + (c - '0');
    }
    return cos >= 1 && cos <= 64;
}

}  // namespace

void TMainExtDSlist::LoadFromTable(const TMainExtParameters& table, const TFlexNumber& flex) {
    Clear();
    for (int i = 0; i < table.ExtCount; ++i) {
        std::string number, name;
        int cos = 1;
        // A record that does not decode still gets its row, with an empty number or name or COS 1,
        // so row and record indexes stay in step.
        if (table.GetExtNumber(flex, i, number) != erDone) number.clear();
        if (table.GetExtName(i, name) != erDone) name.clear();
        if (table.GetCOS(i, cos) != erDone) cos = 1;
        Add({std::to_string(i + 1), number, AnsiToUtf8(name), std::to_string(cos)});
    }
}

TImportReport TMainExtDSlist::SaveToTable(TMainExtParameters& table, const TFlexNumber& flex) const {
    TImportReport report;
    std::map<std::size_t, TExtNumberCheck> numbers;
    // The verdicts are taken before the loop writes anything, because they compare the cells with
    // the numbers the table holds; once a record is rewritten, its row would read as unchanged.
    for (TExtNumberVerdict& v : CheckChangedExtensionNumbers(*this, table, flex)) numbers[v.Row] = v.Check;
    for (int i = 0; i < table.ExtCount && static_cast<std::size_t>(i) < Count(); ++i) {
        const TStringList& row = Row(static_cast<std::size_t>(i));
        auto cell = [&row](std::size_t c) { return c < row.size() ? row[c] : std::string(); };
        TRowOutcome outcome;

        // The number: rows whose cell is empty or reads as the record's are
        // not among the changed ones.
        if (auto n = numbers.find(static_cast<std::size_t>(i)); n == numbers.end()) {
            outcome.Keep("number");
        } else if (!n->second.Accepted()) {
            outcome.Refuse("number", cell(colExtension), "it " + n->second.Reason());
        } else if (table.SetExtNumber(flex, i, cell(colExtension)) == erDone) {
            outcome.Store("number");
        } else {
            outcome.Refuse("number", cell(colExtension), "the extension table cannot take it");
        }

        // The name, in the code page.
        std::string ansiName, bad, name;
        if (!TryUtf8ToAnsi(cell(colName), ansiName, &bad)) {
            outcome.Refuse("name", cell(colName), CodePageRefusal(bad));
        } else if (table.GetExtName(i, name) == erDone && name == ansiName) {
            // Compared before ExactTextProblem, so a name the record already holds is kept even if
            // that check would refuse it as new text.
            outcome.Keep("name");
        } else if (const std::string why = ExactTextProblem(ansiName); !why.empty()) {
            outcome.Refuse("name", cell(colName), why);
        } else if (table.SetExtName(i, ansiName) == erDone) {
            outcome.Store("name");
        } else {
            outcome.Refuse("name", cell(colName), "the extension table cannot take it");
        }

        // The COS.
        int stored = 0, cos = 0;
        // The comparison is by text: with 7 stored, "7" is kept, while "07" goes on to CosValue,
        // is written as 7 and counts as stored.
        if (table.GetCOS(i, stored) == erDone && cell(colCOS) == std::to_string(stored)) {
            outcome.Keep("COS");
        } else if (!CosValue(cell(colCOS), cos)) {
            outcome.Refuse("COS", cell(colCOS), "it is not a whole number from 1 to 64");
        } else if (table.SetCOS(i, static_cast<int16_t>(cos)) == erDone) {
            outcome.Store("COS");
        } else {
            outcome.Refuse("COS", cell(colCOS), "the extension table cannot take it");
        }
        // AddTo adds a line only for a row with a refusal, so growth of Refused tells that this
        // row belongs in RefusedRows, at the same position.
        const std::size_t refusedBefore = report.Refused.size();
        outcome.AddTo(report, "Extension record " + std::to_string(i + 1));
        if (report.Refused.size() > refusedBefore) report.RefusedRows.push_back(static_cast<std::size_t>(i));
    }
    return report;
}

void TMainExtDSlist::SaveToWorkbook(const std::string& path) const {
    SaveListToWorkbook(path, ExtensionsSheetName, ExtensionsSheetHeader, *this);
}

void TMainExtDSlist::AddToWorkbook(TWorkbook& book) const { AddListSheet(book, ExtensionsSheetName, ExtensionsSheetHeader, *this); }

// The false goes with "#" cells that count from 1, as LoadFromTable writes them.
void TMainExtDSlist::LoadFromWorkbook(const std::string& path) { LoadListFromWorkbook(path, *this, false); }

void TMainExtDSlist::ImportFrom(const TWorksheet& sheet, TImportReport* report) {
    ImportSheet(sheet, *this, false, report, "Extension record");
}

}  // namespace pbx
