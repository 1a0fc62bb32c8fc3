#pragma once
// The rows of the extensions view: one per extension record, cells "#"
// (1-based), extension number, name (UTF-8) and COS. The view edits these rows
// and writes them into the table only when it sends to the PBX.
#include <string>
#include <string_view>
#include <vector>

#include "views/import_report.h"
#include "views/list_of_stringlist.h"

namespace pbx {

class TMainExtParameters;
class TFlexNumber;
class TWorkbook;
class TWorksheet;

// The view's sheet: its name and header row.
inline constexpr std::string_view ExtensionsSheetName = "Extensions";
inline constexpr std::string_view ExtensionsSheetHeader = "#,Extension,Name,COS";

class TMainExtDSlist : public TDoubleStringList {
public:
    // Column indexes of a row.
    enum { colNumber = 0, colExtension = 1, colName = 2, colCOS = 3, ColumnCount = 4 };

    void LoadFromTable(const TMainExtParameters& table, const TFlexNumber& flex);
    // Writes the rows into their records, each value only where it differs
    // from what the record holds, so what nobody changed stays byte for byte:
    // - the number: an empty cell is no change; a new number must pass the
    //   checks of the grid (CheckChangedExtensionNumbers);
    // - the name: converted to the code page, which must hold every character
    //   (the table cuts it to 23 characters);
    // - the COS: a whole number 1..64 (a COS the record holds beyond 64 that
    //   comes back unchanged is no change).
    // A refused value leaves the record's value as it was; the report names
    // the record, the value and why, and what was stored of the rest.
    TImportReport SaveToTable(TMainExtParameters& table, const TFlexNumber& flex) const;

    // The view's Save: a workbook with the one sheet "Extensions", the header
    // at row 0 and the rows from row 1 in list order (EWorkbookError on failure).
    void SaveToWorkbook(const std::string& path) const;
    // Adds the sheet "Extensions" with header and rows to the workbook.
    void AddToWorkbook(TWorkbook& book) const;
    // The view's Load: the first sheet of the file, rows matched by their
    // 1-based "#" cell. On an error (EWorkbookError) the rows are unchanged.
    void LoadFromWorkbook(const std::string& path);
    // The same from a sheet already read; with a report, the sheet rows that
    // name no row are counted and formula rows without a result refused.
    void ImportFrom(const TWorksheet& sheet, TImportReport* report = nullptr);
};

}  // namespace pbx
