// Workbooks a user edited at will, loaded into a generated programme as the
// keys, extensions and speed dial views load them: any text in any cell must
// end as a reported row, never a crash, and never change the size of a table
// (a table that no longer matches its record count could not be sent).
//
// Input: byte 0 picks the model; then lines of tab-separated cells. A line
// "=NAME" starts a sheet (the keys workbook names sheets by extension; "=#k"
// names the k-th extension of the programme); "@k" in a cell stands for the
// k-th function name of the catalogue. The first sheet is also loaded as the
// extensions and the speed dials sheet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "flexbuttons/button_functions.h"
#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "simulator/programme_generator.h"
#include "support/fake_comm.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "workbook/workbook.h"

using namespace pbx;

namespace {

class NoProgress : public TStepProgress {
public:
    void AddStep(const std::string&, int, int) override {}
};

// Models 1 (keys 1..36, record-addressed) and 4 (84 keys with labels); the
// large models decode the same way, only slower.
const int Models[] = {1, 4};

const std::map<ByteString, ByteString>& Programme(int model) {
    static std::map<int, std::map<ByteString, ByteString>> cache;
    auto found = cache.find(model);
    if (found == cache.end()) found = cache.emplace(model, MakeProgrammeBlocks(model, 1)).first;
    return found->second;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

std::string CellText(const std::string& field) {
    if (field.size() >= 2 && field[0] == '@') {
        const auto& functions = FlexBtnFunctions();
        return std::string(functions[static_cast<unsigned char>(field[1]) % functions.size()].Name);
    }
    return field;
}

void FillWorkbook(TWorkbook& book, const std::string& text, const std::vector<std::string>& extensions) {
    TWorksheet* sheet = nullptr;
    uint32_t row = 0;
    for (const std::string& line : Split(text, '\n')) {
        if (!line.empty() && line[0] == '=') {
            std::string name = line.substr(1);
            if (name.size() >= 2 && name[0] == '#' && !extensions.empty())
                name = extensions[static_cast<unsigned char>(name[1]) % extensions.size()];
            sheet = &book.AddSheet(name);
            row = 0;
            continue;
        }
        if (sheet == nullptr) sheet = &book.AddSheet("Sheet1");
        const std::vector<std::string> cells = Split(line, '\t');
        for (std::size_t c = 0; c < cells.size() && c < 16; ++c) {
            if (cells[c].empty()) continue;
            sheet->WriteText(row, static_cast<uint32_t>(c), CellText(cells[c]));
        }
        if (++row > 200) break;
    }
}

std::vector<std::size_t> BlockSizes(const TTableRegistry& tables) {
    std::vector<std::size_t> sizes;
    for (const TPbxBaseData* table : {static_cast<const TPbxBaseData*>(tables.ExtParameters),
                                      static_cast<const TPbxBaseData*>(tables.SpeedDials),
                                      static_cast<const TPbxBaseData*>(tables.DialStrings),
                                      static_cast<const TPbxBaseData*>(tables.FlexButtons)})
        for (const ByteString& block : table->Blocks) sizes.push_back(block.size());
    return sizes;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int model = Models[data[0] % 2];
    test::TFakeComm comm(model);
    comm.Store = Programme(model);
    TTableRegistry tables;
    TRAlist list(comm, tables);
    NoProgress progress;
    Check(list.ReadAll(progress));
    const std::vector<std::size_t> sizes = BlockSizes(tables);

    std::vector<std::string> extensions;
    for (int i = 0; i < tables.ExtParameters->ExtCount && extensions.size() < 32; ++i) {
        try {
            (void)tables.FlexButtons->ExtensionSlot(GeneratedExtensionNumber(i));
            extensions.push_back(GeneratedExtensionNumber(i));
        } catch (const std::exception&) {
            // A record without a key slot.
        }
    }
    TWorkbook book;
    try {
        FillWorkbook(book, std::string(reinterpret_cast<const char*>(data) + 1, size - 1), extensions);
    } catch (const EWorkbookError&) {
        return 0;  // e.g. a sheet name given twice: the reader never makes such a book
    }

    TFlexButtons& keys = *tables.FlexButtons;
    TDialStrings& strings = *tables.DialStrings;
    std::vector<std::string> errors;
    keys.BeginEdit();
    strings.BeginEdit();
    try {
        LoadFlexButtonsWorkbook(tables, book, errors);
        keys.CommitEdit();
        strings.CommitEdit();
    } catch (const std::exception&) {
        keys.CancelEdit();
        strings.CancelEdit();
    }
    Check(BlockSizes(tables) == sizes);

    if (const TWorksheet* sheet = book.FirstSheet()) {
        TMainExtDSlist rows;
        rows.LoadFromTable(*tables.ExtParameters, *tables.FlexNumber);
        rows.ImportFrom(*sheet);
        rows.SaveToTable(*tables.ExtParameters, *tables.FlexNumber);
        TSpeedDialDSlist dials;
        dials.LoadFromTable(*tables.SpeedDials);
        dials.ImportFrom(*sheet);
        dials.SaveToTable(*tables.SpeedDials);
    }
    Check(BlockSizes(tables) == sizes);

    // What was stored reads back as keys the grid can show (an extension the
    // sheet renumbered is no longer found: that is an error, not a crash).
    for (const std::string& ext : extensions) {
        for (int b = 1; b <= keys.MaxButtons(); ++b) {
            try {
                TFlexBtn_VTRitem item(b, tables);
                item.LoadFromSlot(keys.ExtensionSlot(ext), keys);
                (void)item.GetFunctionName();
            } catch (const std::exception&) {
            }
        }
    }
    return 0;
}
