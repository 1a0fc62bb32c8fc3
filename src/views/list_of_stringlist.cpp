#include "views/list_of_stringlist.h"

#include <climits>
#include <cstdint>

namespace pbx {

TStringList& TDoubleStringList::Add(TStringList row) {
    rows_.push_back(std::move(row));
    return rows_.back();
}

void TDoubleStringList::CopyColumn(TStringList& dest, size_t column) const {
    dest.clear();
    dest.reserve(rows_.size());
    for (const TStringList& row : rows_) dest.push_back(column < row.size() ? row[column] : std::string());
}

namespace {
// A whole decimal integer with an optional sign; 0 for any other text.
int64_t IntegerOrZero(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return 0;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
        if (v > static_cast<uint64_t>(INT64_MAX)) return 0;  // too large to be a value of a cell here
    }
    return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}
}  // namespace

int CompareAsNumbers(std::string_view a, std::string_view b) {
    const int64_t ia = IntegerOrZero(a), ib = IntegerOrZero(b);
    // Both fit in 64 bits; their difference may not, so compare first.
    if (ia == ib) return 0;
    const bool less = ia < ib;
    const uint64_t diff = less ? static_cast<uint64_t>(ib) - static_cast<uint64_t>(ia)
                               : static_cast<uint64_t>(ia) - static_cast<uint64_t>(ib);
    const uint64_t cap = static_cast<uint64_t>(INT_MAX);
    const int mag = static_cast<int>(diff > cap ? cap : diff);
    return less ? -mag : mag;
}

int CompareTextEmptyLast(std::string_view a, std::string_view b) {
    // Two empty texts are equal, so the comparison stays a strict weak order
    // (a sort with many empty cells needs it).
    if (a.empty() && b.empty()) return 0;
    if (a.empty()) return 1;
    if (b.empty()) return -1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace pbx
