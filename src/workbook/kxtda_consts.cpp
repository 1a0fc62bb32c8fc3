/*
 * Moves tables of text between row lists and workbook sheets, with helpers for file names, cell
 * names and strict number parsing. Saving puts a formatted header in sheet row 0 and the list
 * below it. Loading first turns the sheet into a grid whose indexes are the sheet's row numbers,
 * then checks each row and lets the number in its first cell choose the target row to replace. The
 * target must therefore already have its rows and its width before an import; rows that no
 * accepted sheet row names stay as they are.
 */
#include "workbook/kxtda_consts.h"

#include <climits>
#include <map>

namespace pbx {

std::string SanitizeFileName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '/' || c == '\\') c = '.';
    return s;
}

std::string ProposedFileName(std::string_view pattern) { return ProposedFileName(pattern, ShortDateText()); }

// Fills in only the first "%s"; a pattern without one is used as it is.
std::string ProposedFileName(std::string_view pattern, std::string_view short_date) {
    std::string s(pattern);
    const size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, short_date);
    // Cleaned after the date is inserted, because a short date may contain slashes: "list %s.xls"
    // with "3/4/25" becomes "list 3.4.25.xls".
    return SanitizeFileName(s);
}

// Splits at each comma, without quoting, so a title cannot contain one. Empty items keep their
// column: "A,,B" fills three cells, and an empty header still writes one.
void WriteHeaderRow(TWorksheet& sheet, std::string_view header, uint32_t row) {
    uint32_t col = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = header.find(',', start);
        const std::string_view item = header.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                           : comma - start);
        sheet.WriteText(row, col, item);
        sheet.SetCellFormat(row, col, cfBold | cfGreyFill);
        ++col;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

void WriteRows(TWorksheet& sheet, const TDoubleStringList& rows, uint32_t& row) {
    for (size_t k = 0; k < rows.Count(); ++k) {
        const TStringList& cells = rows.Row(k);
        for (size_t j = 0; j < cells.size(); ++j)
            sheet.WriteText(row + static_cast<uint32_t>(k), static_cast<uint32_t>(j), cells[j]);
    }
    // Moves the caller's row to the first one below the block: three rows written from row 1 leave
    // it at 4.
    row += static_cast<uint32_t>(rows.Count());
}

void ReadSheet(const TWorksheet& sheet, TDoubleStringList& rows) {
    rows.Clear();
    // The grouping by row and the width taken from the last cell both depend on this order.
    const std::vector<TCell>& cells = sheet.Cells();  // in row order, then column order
    size_t i = 0;
    while (i < cells.size()) {
        const uint32_t row = cells[i].Row;
        size_t end = i;
        while (end < cells.size() && cells[end].Row == row) ++end;
        while (rows.Count() < row) rows.Add();
        // Sheet rows without cells were added as empty rows just before, so this row's index
        // equals its sheet row. With cells in rows 0 and 2 only, index 1 is an empty row.
        TStringList& r = rows.Add();
        // The last cell has the highest column, so cells in columns 0 and 3 give four entries,
        // with 1 and 2 empty.
        r.resize(static_cast<size_t>(cells[end - 1].Col) + 1);
        for (; i < end; ++i) {
            const TCell& c = cells[i];
            if (c.Kind == TCellKind::Text) r[c.Col] = c.Text;
            else r[c.Col] = CellText(c);
        }
    }
}

std::string CellName(uint32_t row, uint32_t col) {
    std::string letters;
    // Column letters have no zero digit, hence the shift by one in each round. For col 27, c is 28
    // and gives B, then 1 and gives A; with row 4 the name is "AB5".
    for (uint32_t c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

namespace {

// The first cell of each sheet row that holds a formula whose result the file
// does not hold (writers that do not compute formulas store none), or an error.
std::map<uint32_t, uint32_t> FormulasWithoutValue(const TWorksheet& sheet) {
    // emplace does not replace an existing key, so the leftmost such cell of a row is the one
    // kept.
    std::map<uint32_t, uint32_t> rows;
    for (const TCell& c : sheet.Cells())
        if (c.IsFormula && ((c.Kind == TCellKind::Text && c.Text.empty()) || c.Kind == TCellKind::Error))
            rows.emplace(c.Row, c.Col);
    return rows;
}

}  // namespace

void ImportSheet(const TWorksheet& sheet, TDoubleStringList& target, bool zero_based, TImportReport* report,
                 std::string_view record) {
    TDoubleStringList read;
    ReadSheet(sheet, read);
    if (read.Count() == 0 || target.Count() == 0) return;
    const long base = zero_based ? 0 : 1;
    // A first row whose first cell is not a number is taken for the header and passed over; a
    // sheet without a header is read from its first row.
    const size_t first = (!read.Row(0).empty() && StrToIntOrMinusOne(read.Row(0)[0]) == -1) ? 1 : 0;
    const size_t width = target.Row(0).size();
    const std::map<uint32_t, uint32_t> formulas = FormulasWithoutValue(sheet);
    auto skip = [&](size_t i, const std::string& why) {
        if (report) report->Skip("sheet row " + std::to_string(i + 1) + ": " + why);
    };
    for (size_t i = first; i < read.Count(); ++i) {
        TStringList& row = read.Row(i);
        if (row.empty()) continue;  // a row without cells is no row of the sheet
        if (row.size() != width || width == 0) {
            skip(i, std::to_string(row.size()) + " cells where " + std::to_string(width) + " are expected");
            continue;
        }
        const long n = StrToIntOrMinusOne(row[0]);
        const long index = n - base;
        // Text that is no number also arrives as -1. A negative index has to be ruled out before
        // the cast to size_t. For a target of 10 rows the valid numbers are 1 to 10, or 0 to 9
        // when zero_based.
        if (n == -1 || (!zero_based && n == 0) || index < 0 || static_cast<size_t>(index) >= target.Count()) {
            skip(i, "the \"#\" cell '" + row[0] + "' names no row");
            continue;
        }
        // The map is keyed by sheet row, which i equals because ReadSheet keeps the gaps. The row
        // is refused even when there is no report to tell it to.
        if (auto f = formulas.find(static_cast<uint32_t>(i)); f != formulas.end()) {
            // Read as empty, it would erase what the row holds.
            if (report)
                report->Refused.push_back(std::string(record) + " " + row[0] + ": cell " +
                                          CellName(f->first, f->second) +
                                          " holds a formula without a stored result (open and save the workbook in a "
                                          "spreadsheet program, or paste the values); the row keeps what it holds");
            continue;
        }
        // When two sheet rows carry the same number, the later one wins.
        target.Row(static_cast<size_t>(index)) = std::move(row);
    }
}

// Takes an optional sign and then digits only, so "+7" is 7, while "", "-", "1.5" and " 7" give
// -1. The text "-1" gives the same result, so callers cannot tell it from a failure.
int StrToIntOrMinusOne(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return -1;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
        // Tested after each digit, so v stays far below the limit of long long however long the
        // text is.
        if (v > INT_MAX) return -1;
    }
    return static_cast<int>(negative ? -v : v);
}

void SaveListToWorkbook(const std::string& path, std::string_view sheet_name, std::string_view header,
                        const TDoubleStringList& rows) {
    TWorkbook book;
    AddListSheet(book, sheet_name, header, rows);
    book.WriteToFile(path);
}

void AddListSheet(TWorkbook& book, std::string_view sheet_name, std::string_view header,
                  const TDoubleStringList& rows) {
    TWorksheet& sheet = book.AddSheet(sheet_name);
    WriteHeaderRow(sheet, header, 0);
    uint32_t row = 1;
    WriteRows(sheet, rows, row);
}

void LoadListFromWorkbook(const std::string& path, TDoubleStringList& target, bool zero_based) {
    TWorkbook book;
    book.ReadFromFile(path);
    // Only the first sheet is imported, and without a report, so rejected rows are passed over
    // silently. A workbook without sheets leaves target unchanged.
    if (const TWorksheet* sheet = book.FirstSheet()) ImportSheet(*sheet, target, zero_based);
}

}  // namespace pbx
