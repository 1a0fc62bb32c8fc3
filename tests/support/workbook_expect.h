#pragma once
// Checks shared by the workbook reading tests: a workbook read against the
// JSON that says what its sheets hold (the fixtures' and the peers' form), and
// a sheet imported over numbered rows.
#include <nlohmann/json.hpp>
#include <string>

#include "views/list_of_stringlist.h"

namespace pbx::test {

nlohmann::json LoadJson(const std::string& path);

// Reads the workbook and compares every sheet with the JSON's "sheets": each
// sheet's name and rows, where a cell is a text or {"date": "YYYY-MM-DD"}.
void ExpectReadAsJsonSays(const std::string& xls, const nlohmann::json& expected);

// `count` rows numbered from 0 or 1, each holding "old" in its other cells.
TDoubleStringList Numbered(size_t count, size_t width, size_t base);
// Such a row, as an import that skips it leaves it.
TStringList Untouched(size_t n, size_t width);
// The first sheet of the workbook imported over Numbered(count, width, ...).
TDoubleStringList ImportFirstSheet(const std::string& xls, size_t count, size_t width, bool zero_based);

}  // namespace pbx::test
