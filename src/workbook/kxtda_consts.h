#pragma once
// The shared message texts of the program and the workbook routines the views
// and the main window use to save rows to and load rows from workbooks.
#include <cstdint>
#include <string>
#include <string_view>

#include "views/import_report.h"
#include "views/list_of_stringlist.h"
#include "workbook/workbook.h"

namespace pbx {

// Translatable texts, named unit.identifier.
namespace kxtda_consts {
inline constexpr std::string_view donemsg = "Done.";
inline constexpr std::string_view datachagedmsg = "Data were changed.\rClose without uploading to the PBX?";
inline constexpr std::string_view flexnumbermsg = "Flex numbering..";
inline constexpr std::string_view extensionsmsg = "Extensions..";
inline constexpr std::string_view speeddialsmsg = "Speed dials..";
inline constexpr std::string_view icdgroupsmsg = "ICD groups..";
inline constexpr std::string_view dialstringsmsg = "Dial strings..";
inline constexpr std::string_view ndsskeytblmsg = "NDSS key table..";
inline constexpr std::string_view flexbuttonsmsg = "Flex buttons..";
}  // namespace kxtda_consts

// Proposed file names; %s is the date (see ProposedFileName).
inline constexpr std::string_view ExtensionsFileNamePattern = "Extensions %s.xls";
inline constexpr std::string_view SpeedDialsFileNamePattern = "Speed dials %s.xls";
inline constexpr std::string_view FlexButtonsFileNamePattern = "Flex buttons %s.xls";
inline constexpr std::string_view PbxDataFileNamePattern = "PBX data %s.xls";

// Every "/" and "\" becomes "." (a date such as 12/31/2013 becomes 12.31.2013).
std::string SanitizeFileName(std::string_view name);

// The pattern with its "%s" replaced by the date (today's ShortDateText when
// none is given), passed through SanitizeFileName.
std::string ProposedFileName(std::string_view pattern);
std::string ProposedFileName(std::string_view pattern, std::string_view short_date);

// One bold text cell on 10 % grey per comma-separated item of the header, in
// the given row from column 0.
void WriteHeaderRow(TWorksheet& sheet, std::string_view header, uint32_t row);

// Every cell of every row as a text cell (empty texts included) from the given
// row on; row advances by the number of rows.
void WriteRows(TWorksheet& sheet, const TDoubleStringList& rows, uint32_t& row);

// Clears the list and fills it with the sheet: one row per sheet row up to the
// last row with a cell, each 1 + its highest column long, missing cells "".
void ReadSheet(const TWorksheet& sheet, TDoubleStringList& rows);

// Replaces rows of `target` by the sheet rows that name them in their "#" cell
// (cell 0): a first row that is no number is a header and skipped; only rows
// with exactly as many cells as target row 0 count; "#" is 0-based when
// zero_based, else 1-based (0 then names no row); a later sheet row naming the
// same target row wins. A row holding a formula whose result the file does
// not hold (or an error) is not imported: read as empty it would erase a value.
// With a report, every sheet row after the header that is not imported is
// counted as skipped (the first few described by sheet row), and a formula
// row is refused, naming "<record> <#>" and the cell.
void ImportSheet(const TWorksheet& sheet, TDoubleStringList& target, bool zero_based,
                 TImportReport* report = nullptr, std::string_view record = {});

// "C8" for row 7, column 2 (0-based).
std::string CellName(uint32_t row, uint32_t col);

// The value of a whole decimal number ("12", "-3", "+4"), -1 for any other text.
int StrToIntOrMinusOne(std::string_view text);

// A view's sheet: added to the workbook with the header at row 0 and the rows
// from row 1.
void AddListSheet(TWorkbook& book, std::string_view sheet_name, std::string_view header,
                  const TDoubleStringList& rows);
// A view's save: a new workbook with that one sheet, written to the file
// (EWorkbookError on failure).
void SaveListToWorkbook(const std::string& path, std::string_view sheet_name, std::string_view header,
                        const TDoubleStringList& rows);
// A view's load: reads the file and imports its first sheet into target. On an
// error (EWorkbookError) target is unchanged.
void LoadListFromWorkbook(const std::string& path, TDoubleStringList& target, bool zero_based);

}  // namespace pbx
