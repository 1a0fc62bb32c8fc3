#include "views/row_import.h"

#include <algorithm>

#include "views/count_text.h"
#include "views/import_report.h"
#include "views/row_editor.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {

std::string LoadCountsText(const std::string& file, const std::string& sheet, size_t applied, size_t unchanged,
                           size_t skipped, size_t refused, const std::vector<std::string>& skippedNamed,
                           const std::string& skippedHeading) {
    std::string text = "Loaded \"" + file + "\"";
    if (!sheet.empty()) text += ", sheet \"" + sheet + "\"";
    text += ":\r" + CountText(static_cast<long long>(applied), "row applied", "rows applied") + ", " +
            std::to_string(unchanged) + " unchanged, " + std::to_string(skipped) + " skipped, " +
            std::to_string(refused) + " refused.";
    if (skipped == 0) return text;
    text += "\r" + skippedHeading;
    const size_t shown = std::min(skippedNamed.size(), TImportReport::MaxSkippedNamed);
    for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + skippedNamed[i];
    if (skipped > shown) text += ", ...";
    return text;
}

std::string TRowsImportReport::Message() const {
    std::vector<std::string> named;
    for (uint32_t row : SkippedSheetRows) named.push_back(std::to_string(row));
    std::string text = LoadCountsText(File, SheetName, Applied, Unchanged, SkippedSheetRows.size(), Refused.size(),
                                      named, "Skipped sheet rows (no row of this view): ");
    for (const std::string& line : Refused) text += "\r" + line;
    return text;
}

const TWorksheet* SheetForView(const TWorkbook& book, std::string_view viewSheetName) {
    for (size_t i = 0; i < book.SheetCount(); ++i)
        if (book.Sheet(i).Name() == viewSheetName) return &book.Sheet(i);
    return book.SheetCount() > 0 ? &book.Sheet(0) : nullptr;
}

bool IsViewSheetName(std::string_view name) { return name == "Extensions" || name == "Speed dials"; }

const TWorksheet* SheetOfView(const TWorkbook& book, std::string_view viewSheetName, std::vector<std::string>& skipped) {
    for (size_t i = 0; i < book.SheetCount(); ++i)
        if (book.Sheet(i).Name() == viewSheetName) return &book.Sheet(i);
    const TWorksheet* found = nullptr;
    for (size_t i = 0; i < book.SheetCount(); ++i) {
        const TWorksheet& sheet = book.Sheet(i);
        if (IsViewSheetName(sheet.Name()))
            skipped.push_back("sheet \"" + sheet.Name() + "\" (it belongs to the " + sheet.Name() + " view)");
        else if (found == nullptr)
            found = &sheet;
    }
    return found;
}

std::string SheetCellName(size_t column, uint32_t sheetRow) {
    std::string letters;
    for (size_t c = column + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return "cell " + letters + std::to_string(sheetRow);
}

TRowsImportReport ImportIntoRows(const TWorksheet& sheet, TRowsEditor& editor, bool zeroBased) {
    TRowsImportReport report;
    report.SheetName = sheet.Name();
    TDoubleStringList read;
    ReadSheet(sheet, read);
    const TDoubleStringList& target = editor.Rows();
    const size_t width = editor.ColumnNames().size();
    if (read.Count() == 0 || target.Count() == 0) return report;
    const size_t first = (!read.Row(0).empty() && StrToIntOrMinusOne(read.Row(0)[0]) == -1) ? 1 : 0;
    const long base = zeroBased ? 0 : 1;
    std::vector<TRowsEditor::TRowChange> changes;
    for (size_t i = first; i < read.Count(); ++i) {
        const TStringList& row = read.Row(i);
        const uint32_t sheetRow = static_cast<uint32_t>(i + 1);
        const long n = row.size() == width ? StrToIntOrMinusOne(row[0]) : -1;
        if (n == -1 || (!zeroBased && n == 0) || n - base < 0 || static_cast<size_t>(n - base) >= target.Count()) {
            // Rows that hold no cell at all are no data and not worth a mention.
            if (!row.empty()) report.SkippedSheetRows.push_back(sheetRow);
            continue;
        }
        const size_t index = static_cast<size_t>(n - base);
        std::string why;
        bool refused = false, differs = false;
        // Every refused cell of the row is named; the row is taken whole or not at all.
        for (size_t col = 1; col < width; ++col) {
            const std::string text = editor.Normalize(col, row[col]);
            const TStringList& current = target.Row(index);
            if (col < current.size() && current[col] == text) continue;
            differs = true;
            if (!editor.CheckImported(index, col, text, why)) {
                refused = true;
                report.Refused.push_back(SheetCellName(col, sheetRow) + " (# " + row[0] + ", " +
                                         editor.ColumnNames()[col] + ") '" + row[col] + "': " + why);
            }
        }
        if (refused) continue;
        if (!differs) {
            ++report.Unchanged;
            continue;
        }
        changes.push_back({index, row});
    }
    report.Applied = editor.ApplyRows(changes, "load workbook");
    return report;
}

TRowsImportReport ImportWorkbookIntoRows(const std::string& path, std::string_view viewSheetName, TRowsEditor& editor,
                                     bool zeroBased) {
    TWorkbook book;
    book.ReadFromFile(path);
    TRowsImportReport report;
    if (const TWorksheet* sheet = SheetForView(book, viewSheetName)) report = ImportIntoRows(*sheet, editor, zeroBased);
    report.File = path;
    return report;
}

}  // namespace pbx
