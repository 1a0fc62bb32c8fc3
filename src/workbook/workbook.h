#pragma once
// Excel 97 workbooks (BIFF8 inside an OLE2 compound file), written and read by
// our own BIFF8 code; the compound file is libgsf's.
//
// In memory a workbook is a list of named sheets; a sheet is a list of cells kept
// in row order, then column order. Texts are UTF-8 in memory, UTF-16 in the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "link/byte_string.h"

namespace pbx {

// Every failure to read or write a workbook file: the text names the file and
// says what was wrong.
class EWorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TCellKind : uint8_t {
    Empty,    // a present cell without a value (BLANK, or a cell only formatted)
    Text,     // Text
    Number,   // Number (a date when IsDate)
    Boolean,  // Number is 0 or 1
    Error,    // Number is the Excel error code (0x07 #DIV/0!, 0x2A #N/A, ...)
};

// Formatting bits of a written cell.
inline constexpr uint8_t cfBold = 0x01;
inline constexpr uint8_t cfGreyFill = 0x02;  // solid fill, 10 % grey (RGB E6E6E6)

struct TCell {
    uint32_t Row = 0;  // 0-based
    uint16_t Col = 0;  // 0-based
    TCellKind Kind = TCellKind::Empty;
    uint8_t Format = 0;   // cfBold | cfGreyFill (written cells)
    bool IsDate = false;  // read number cells whose number format is a date format
    bool IsFormula = false;  // read from a formula: Number / Text hold its stored result
    double Number = 0;
    std::string Text;
};

// Limits of the BIFF8 grid.
inline constexpr uint32_t MaxSheetRows = 65536;
inline constexpr uint32_t MaxSheetCols = 256;
inline constexpr size_t MaxSheetNameLength = 31;  // UTF-16 units

class TWorksheet {
public:
    explicit TWorksheet(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }

    // Writing: a cell written again is replaced (its formatting kept). Rows and
    // columns beyond the BIFF8 grid raise EWorkbookError.
    void WriteText(uint32_t row, uint32_t col, std::string_view utf8);
    void WriteNumber(uint32_t row, uint32_t col, double value);
    // The cell at (row, col), created empty when missing.
    TCell& GetCell(uint32_t row, uint32_t col);
    // Sets the formatting bits of the cell (created when missing).
    void SetCellFormat(uint32_t row, uint32_t col, uint8_t format) { GetCell(row, col).Format = format; }

    // Reading: every cell in row order, then column order.
    const std::vector<TCell>& Cells() const { return cells_; }
    const TCell* FindCell(uint32_t row, uint32_t col) const;
    // The cell's text: see CellText; "" when there is no cell.
    std::string ReadAsText(uint32_t row, uint32_t col) const;
    // 1 + the last row that has a cell; 0 for an empty sheet.
    uint32_t RowCount() const { return cells_.empty() ? 0 : cells_.back().Row + 1; }

    // For the reader: appends without keeping the order; Normalize restores it
    // (a later cell at the same place wins).
    std::vector<TCell>& RawCells() { return cells_; }
    void Normalize();

private:
    std::string name_;
    std::vector<TCell> cells_;
};

class TWorkbook {
public:
    TWorkbook();
    ~TWorkbook();
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    // Adds a sheet. Excel's rules for names are applied: at most 31 characters,
    // none of : \ / ? * [ ], no ' at either end, not empty, not "History", and
    // unique ignoring case; a name breaking them is mended (bad characters become
    // "_", long names are cut, a repeated name gets " (2)", ...). The sheet's
    // Name() tells what was used.
    TWorksheet& AddSheet(std::string_view name);
    size_t SheetCount() const { return sheets_.size(); }
    TWorksheet& Sheet(size_t i) { return *sheets_.at(i); }
    const TWorksheet& Sheet(size_t i) const { return *sheets_.at(i); }
    // The first sheet, or nullptr for a workbook without sheets.
    TWorksheet* FirstSheet() { return sheets_.empty() ? nullptr : sheets_.front().get(); }
    void Clear();

    // Reads an Excel 97 workbook. On any error EWorkbookError is raised, naming
    // the file, and this workbook is left as it was.
    void ReadFromFile(const std::string& path);
    // The same from bytes in memory; `name` stands for the file in messages.
    void ReadFromMemory(const void* data, size_t size, const std::string& name);

    // Writes the workbook as an Excel 97 file, replacing an existing file only
    // once the new one is complete (temporary file in the same folder, renamed).
    void WriteToFile(const std::string& path) const;
    // The bytes of the file WriteToFile writes.
    ByteString WriteToMemory() const;

private:
    std::vector<std::unique_ptr<TWorksheet>> sheets_;
    std::unordered_set<std::string> folded_names_;  // sheet names, ASCII letters lower-cased
};

// The text of a cell as a reader shows it: a text as stored; a number in the
// general decimal form ("1", "2.5", "0.1", "1e-05"; "." as decimal separator);
// a date as ShortDateText; TRUE/FALSE; an error as Excel shows it ("#N/A").
std::string CellText(const TCell& cell);

// A number in the general decimal form: whole numbers as their plain digits,
// others in the shortest form that reads back to the same double.
std::string GeneralNumberText(double value);

// The short date form of this program: ISO 8601, "YYYY-MM-DD" (locale-neutral,
// sorts by date, and has no "/" that a file name could not hold).
std::string ShortDateText(int year, unsigned month, unsigned day);
// Today's date (local time) in the short date form.
std::string ShortDateText();

}  // namespace pbx
