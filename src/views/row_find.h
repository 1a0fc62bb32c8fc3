#pragma once
// Find as you type: whether a row shows for the text in a view's find box.
#include <initializer_list>
#include <string_view>

#include "views/list_of_stringlist.h"

namespace pbx {

// True when `find` is empty or occurs in one of the row's cells in `columns`,
// ignoring the case of ASCII letters.
bool RowMatchesFind(const TStringList& row, std::string_view find, std::initializer_list<size_t> columns);

}  // namespace pbx
