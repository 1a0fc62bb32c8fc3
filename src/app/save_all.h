#pragma once
// "Save all": the extension parameters and the speed dials, as the tables hold
// them (not a view's unsent edits), in one workbook.
#include <string>

#include "tables/table_registry.h"

namespace pbx {

// Writes the sheets "Extensions" and "Speed dials", each with the layout its
// view saves, to the file (replaced once the new one is complete). Returns
// true; a failure of the workbook or the file system raises EWorkbookError.
bool SaveAllToWorkbook(const TTableRegistry& tables, const std::string& path);

}  // namespace pbx
