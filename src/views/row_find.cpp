#include "views/row_find.h"

#include <algorithm>

namespace pbx {

namespace {
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool RowMatchesFind(const TStringList& row, std::string_view find, std::initializer_list<size_t> columns) {
    if (find.empty()) return true;
    for (size_t col : columns) {
        if (col >= row.size()) continue;
        const std::string& cell = row[col];
        auto hit = std::search(cell.begin(), cell.end(), find.begin(), find.end(),
                               [](char a, char b) { return Fold(a) == Fold(b); });
        if (hit != cell.end()) return true;
    }
    return false;
}

}  // namespace pbx
