#pragma once
// Loading a view's rows from a workbook sheet, with a report of what it did:
// rows are matched by their "#" cell, go through the view's text rules and
// checks, and change the rows as one undo step. Nothing changes when the file
// cannot be read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pbx {

class TRowsEditor;
class TWorkbook;
class TWorksheet;

struct TRowsImportReport {
    std::string File;
    std::string SheetName;
    size_t Applied = 0;    // rows whose cells changed
    size_t Unchanged = 0;  // rows that named a row and held what it holds
    // Sheet rows (1-based, as a spreadsheet numbers them) that name no row of
    // the view: wrong number of cells, no "#" number, or one out of range.
    std::vector<uint32_t> SkippedSheetRows;
    // One line per cell refused by the view's checks (its row is not taken):
    // "cell B5 (# 4, Name) 'Łukasz': the code page CP1252 has no character 'Ł'".
    std::vector<std::string> Refused;

    // The message box text ("\r" line breaks): file, sheet, counts, the first
    // skipped rows and every refused one.
    std::string Message() const;
};

// The head of the message a view shows after a workbook load ("\r" line
// breaks): the file, the sheet when one is named, the counts
// ("2 rows applied, 1 unchanged, 2 skipped, 0 refused."), and the first
// skipped rows named after `skippedHeading`, ", ..." when there are more.
std::string LoadCountsText(const std::string& file, const std::string& sheet, size_t applied, size_t unchanged,
                           size_t skipped, size_t refused, const std::vector<std::string>& skippedNamed,
                           const std::string& skippedHeading);

// The sheet a view reads: the one named after the view when the workbook has
// it (a "Save all" file holds several), else the first; nullptr without sheets.
const TWorksheet* SheetForView(const TWorkbook& book, std::string_view viewSheetName);

// The names of the sheets the views save ("Extensions", "Speed dials"): a
// sheet so named belongs to that view and is never read by another.
bool IsViewSheetName(std::string_view name);

// The sheet a view reads, skipping sheets of the other views: the one named
// after the view, else the first that belongs to no other view; nullptr when
// none is left. `skipped` receives a line per sheet of another view passed
// over ("sheet \"Speed dials\" (it belongs to the Speed dials view)").
const TWorksheet* SheetOfView(const TWorkbook& book, std::string_view viewSheetName, std::vector<std::string>& skipped);

// A cell as a spreadsheet names it: column 0 and sheet row 5 give "cell A5".
std::string SheetCellName(size_t column, uint32_t sheetRow);

// Imports the sheet into the editor's rows; "#" is 0-based when zeroBased,
// else 1-based. A first row whose first cell is no number is a header.
TRowsImportReport ImportIntoRows(const TWorksheet& sheet, TRowsEditor& editor, bool zeroBased);

// Reads the file and imports its view sheet. EWorkbookError (naming the file)
// when it is no readable workbook; the rows are then unchanged.
TRowsImportReport ImportWorkbookIntoRows(const std::string& path, std::string_view viewSheetName, TRowsEditor& editor,
                                     bool zeroBased);

}  // namespace pbx
