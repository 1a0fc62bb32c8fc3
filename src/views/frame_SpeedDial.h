#pragma once
// The rows of the speed-dial view: exactly 1000, cells "#" (0-based), name
// (UTF-8) and number. Written into the table only when the view sends.
#include <string>
#include <string_view>

#include "views/import_report.h"
#include "views/list_of_stringlist.h"

namespace pbx {

class TSpeedDials;
class TWorkbook;
class TWorksheet;

// The view's sheet: its name and header row.
inline constexpr std::string_view SpeedDialsSheetName = "Speed dials";
inline constexpr std::string_view SpeedDialsSheetHeader = "#,Name,Number";

class TSpeedDialDSlist : public TDoubleStringList {
public:
    enum { colNumber = 0, colName = 1, colDial = 2, ColumnCount = 3 };

    void LoadFromTable(const TSpeedDials& table);
    // Writes the entries whose name or number differ from the table's. The
    // name must be held by the code page; the number too, and it may hold
    // only the dial characters 0-9 * # T P F [ ] (empty erases it). A refused
    // value leaves the entry's value as it was (see TImportReport).
    TImportReport SaveToTable(TSpeedDials& table) const;

    // The view's Save: a workbook with the one sheet "Speed dials", the header
    // at row 0 and the 1000 rows from row 1 (EWorkbookError on failure).
    void SaveToWorkbook(const std::string& path) const;
    // Adds the sheet "Speed dials" with header and rows to the workbook.
    void AddToWorkbook(TWorkbook& book) const;
    // The view's Load: the first sheet of the file, rows matched by their
    // 0-based "#" cell. On an error (EWorkbookError) the rows are unchanged.
    void LoadFromWorkbook(const std::string& path);
    // The same from a sheet already read.
    void ImportFrom(const TWorksheet& sheet, TImportReport* report = nullptr);
};

}  // namespace pbx
