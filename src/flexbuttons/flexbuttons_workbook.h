#pragma once
// The flexible keys of every extension as a workbook: one sheet per extension,
// named with its number, one row per key with the texts the keys grid shows.
// Loading goes through the same row item as typing into the grid, so every row
// is validated as if typed in.
#include <string>
#include <string_view>
#include <vector>

#include "tables/table_registry.h"
#include "views/import_report.h"

namespace pbx {

class TWorkbook;

inline constexpr std::string_view FlexButtonsSheetHeader = "Btn,Function,Param1,Param2,Param3,Label";

// Import error lines (printf formats).
inline constexpr const char* wrongextnumbermsg = "Wrong extension number: ";
inline constexpr const char* btnnumbermsg = "%s, btn %d > max btn number";
inline constexpr const char* unknownfunctionmsg = "%s, btn %d, unknown function '%s'";
inline constexpr const char* wrongparamsmsg = "%s, btn %d, wrong parameters";
// Followed by the reason.
inline constexpr const char* wronglabelmsg = "%s, btn %d, label '%s' refused: ";

// Writes the keys 1..MaxButtons of every extension, sheets in extension number
// order. A key that cannot be decoded raises before the file is written,
// naming the extension, the key and why; EWorkbookError when the file cannot
// be written. An extension whose record lies beyond the PBX's key slots has
// no keys and no sheet; each such is described in `notes`.
void SaveFlexButtonsWorkbook(TTableRegistry& tables, const std::string& path,
                             std::vector<std::string>* notes = nullptr);

// Reads the workbook and stores every valid row into the keys table (the
// working copy while one is in force); nothing is sent to the PBX. Every
// problem row appends its line to `errors` and the load goes on. A row that
// is rejected gives back the dial string slot it took, and a stored row gives
// back the slot of the "One touch"/"ISDN service" key it replaced unless
// another key still refers to it. A parameter text the function cannot take
// is reported as "wrong parameters" like an invalid one. An error while a
// row's function is set (no free dial string slot) ends the load at that row,
// naming it (the rows before it stay stored); EWorkbookError when the file is
// no readable workbook (nothing stored).
// A row whose texts are those the key shows now changes nothing and is not
// checked again (a locked key's row included). With a report, such rows count
// as unchanged, stored rows as applied, rows whose "Btn" names no key of the
// PBX as skipped (named), and every other error line is a refusal (a sheet of
// an unknown extension is one). Rows without cells are no rows. The sheets
// the other views write ("Extensions", "Speed dials": a "Save all" workbook)
// are skipped whole and named in the report's SkippedSheets.
void LoadFlexButtonsWorkbook(TTableRegistry& tables, const std::string& path, std::vector<std::string>& errors,
                             TImportReport* report = nullptr);
// The same from a workbook already read.
void LoadFlexButtonsWorkbook(TTableRegistry& tables, const TWorkbook& book, std::vector<std::string>& errors,
                             TImportReport* report = nullptr);

}  // namespace pbx
