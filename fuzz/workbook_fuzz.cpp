// Feeds arbitrary bytes to the workbook reader and the sheet import. The first
// byte chooses the way in: a compound file read through libgsf from memory
// (the way every file goes), or the bytes as the BIFF8 stream itself, wrapped
// in a compound file by libgsf, so the fuzzer reaches the records directly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "views/list_of_stringlist.h"
#include "workbook/biff.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace {

using Sheets = std::vector<std::unique_ptr<pbx::TWorksheet>>;

void Exercise(const pbx::TWorksheet& sheet) {
    pbx::TDoubleStringList rows;
    pbx::ReadSheet(sheet, rows);
    // Views of both index bases and widths that the sheets may or may not fit.
    for (size_t width : {3u, 4u, 6u}) {
        pbx::TDoubleStringList target;
        for (size_t i = 0; i < 40; ++i) target.Add(pbx::TStringList(width, "x"));
        pbx::ImportSheet(sheet, target, width == 3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Sheets sheets;
    if (data[0] & 1) {
        // The bytes as the workbook stream itself.
        try {
            sheets = pbx::workbook_detail::ParseWorkbookStream(
                std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        } catch (const pbx::workbook_detail::FormatError&) {
            return 0;
        }
    } else {
        // The bytes as a file: compound file (libgsf, from memory), then BIFF8.
        pbx::TWorkbook book;
        try {
            book.ReadFromMemory(data + 1, size - 1, "fuzz.xls");
        } catch (const pbx::EWorkbookError&) {
            return 0;
        }
        for (size_t i = 0; i < book.SheetCount(); ++i) sheets.push_back(std::make_unique<pbx::TWorksheet>(book.Sheet(i)));
    }
    for (const auto& sheet : sheets) Exercise(*sheet);

    // What was read is written again and reads back the same.
    const std::string stream = pbx::workbook_detail::BuildWorkbookStream(sheets);
    const Sheets back = pbx::workbook_detail::ParseWorkbookStream(stream);
    if (back.size() != std::max<size_t>(sheets.size(), 1)) __builtin_trap();
    for (size_t i = 0; i < sheets.size(); ++i)
        if (back[i]->Cells().size() != sheets[i]->Cells().size()) __builtin_trap();
    return 0;
}
