/*
 * Turns the extension table into rows of number and name for display, and orders such rows by one
 * column. Filling asks the table record by record and leaves out those it cannot show; sorting is
 * a separate step on whatever rows the list holds.
 */
#include "tables/extension_list.h"

#include <algorithm>

#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"

namespace pbx {

void FillExtensionList(const TMainExtParameters& ext, const TFlexNumber& flex, TDoubleStringList& rows) {
    rows.Clear();
    std::string number, name;
    for (int i = 0; i < ext.ExtCount; ++i) {
        // Empty slots and undecodable references are skipped, so a row's position is not the
        // record index.
        if (ext.GetExtNumber(flex, i, number) != erDone || number.empty()) continue;
        if (ext.GetExtName(i, name) != erDone) continue;
        rows.Add({number, AnsiToUtf8(name)});
    }
}

namespace {

// Plain arithmetic keeps the order independent of the locale; bytes of multi-byte UTF-8 characters
// pass unchanged.
int FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool LessFolded(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return FoldAscii(static_cast<unsigned char>(x)) < FoldAscii(static_cast<unsigned char>(y));
    });
}

}  // namespace

void SortRowsByColumn(TDoubleStringList& rows, int column) {
    static const std::string empty;
    auto cell = [column](const TStringList& row) -> const std::string& {
        return column >= 0 && static_cast<size_t>(column) < row.size() ? row[static_cast<size_t>(column)] : empty;
    };
    std::vector<TStringList> sorted;
    sorted.reserve(rows.Count());
    // The rows are moved out, so the list holds only emptied ones until it is cleared and refilled
    // below.
    for (size_t i = 0; i < rows.Count(); ++i) sorted.push_back(std::move(rows.Row(i)));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const TStringList& a, const TStringList& b) { return LessFolded(cell(a), cell(b)); });
    rows.Clear();
    for (TStringList& row : sorted) rows.Add(std::move(row));
}

}  // namespace pbx
