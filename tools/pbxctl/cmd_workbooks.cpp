// pbxctl export / import extensions|speed-dials|keys FILE: the workbooks the
// views' Save button writes, and their Load followed by "Send to PBX".
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli_progress.h"
#include "commands.h"
#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "views/progress_tracker.h"
#include "workbook/workbook.h"

namespace pbxctl {
namespace {

const std::string& FileArgument(Session& s, const char* command) {
    const auto& args = s.Options().Args;
    if (args.size() != 1) throw UsageError(std::string(command) + " needs one file name: " + command + " FILE");
    return args[0];
}

// Reads the whole workbook before anything is read from or sent to the PBX,
// so a file that is no workbook changes nothing.
void ReadWorkbook(pbx::TWorkbook& book, const std::string& path) {
    try {
        book.ReadFromFile(path);
    } catch (const pbx::EWorkbookError& e) {
        throw CommandFailed(std::string(e.what()) + "; nothing was sent to the PBX");
    }
}

void WriteWorkbook(const std::function<void()>& write) {
    try {
        write();
    } catch (const pbx::EWorkbookError& e) {
        throw CommandFailed(e.what());
    }
    std::printf("Done.\n");
}

// ---- export

int ExportExtensions(Session& s) {
    const std::string& path = FileArgument(s, "export extensions");
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TMainExtDSlist rows;
    rows.LoadFromTable(*p.Registry.ExtParameters, *p.Registry.FlexNumber);
    WriteWorkbook([&] { rows.SaveToWorkbook(path); });
    return 0;
}

int ExportSpeedDials(Session& s) {
    const std::string& path = FileArgument(s, "export speed-dials");
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TSpeedDialDSlist rows;
    rows.LoadFromTable(*p.Registry.SpeedDials);
    WriteWorkbook([&] { rows.SaveToWorkbook(path); });
    return 0;
}

int ExportKeys(Session& s) {
    const std::string& path = FileArgument(s, "export keys");
    Programme p(s);
    p.ReadAllOrThrow();
    WriteWorkbook([&] {
        try {
            pbx::SaveFlexButtonsWorkbook(p.Registry, path);
        } catch (const pbx::EWorkbookError&) {
            throw;
        } catch (const std::exception& e) {
            throw CommandFailed(std::string("the keys cannot be saved (no file written): ") + e.what());
        }
    });
    return 0;
}

// ---- import

int ImportExtensions(Session& s) {
    const std::string& path = FileArgument(s, "import extensions");
    pbx::TWorkbook book;
    ReadWorkbook(book, path);
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TMainExtDSlist rows;
    rows.LoadFromTable(*p.Registry.ExtParameters, *p.Registry.FlexNumber);
    if (const pbx::TWorksheet* sheet = book.FirstSheet()) rows.ImportFrom(*sheet);
    std::vector<int> refused = rows.SaveToTable(*p.Registry.ExtParameters, *p.Registry.FlexNumber);
    for (int i : refused) {
        const pbx::TStringList& row = rows.Row(static_cast<std::size_t>(i));
        std::fprintf(stderr, "Extension record %d: the number '%s' or the COS '%s' was refused; the record keeps its own\n",
                     i + 1, row.size() > 1 ? row[1].c_str() : "", row.size() > 3 ? row[3].c_str() : "");
    }
    TableSender sender(s);
    bool sent = sender.Send(pbx::kxtda_consts::extensionsmsg, 2, *p.Registry.ExtParameters);
    return sent && refused.empty() ? 0 : ExitFailed;
}

int ImportSpeedDials(Session& s) {
    const std::string& path = FileArgument(s, "import speed-dials");
    pbx::TWorkbook book;
    ReadWorkbook(book, path);
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TSpeedDialDSlist rows;
    rows.LoadFromTable(*p.Registry.SpeedDials);
    if (const pbx::TWorksheet* sheet = book.FirstSheet()) rows.ImportFrom(*sheet);
    rows.SaveToTable(*p.Registry.SpeedDials);
    TableSender sender(s);
    return sender.Send(pbx::kxtda_consts::speeddialsmsg, 1, *p.Registry.SpeedDials) ? 0 : ExitFailed;
}

int ImportKeys(Session& s) {
    const std::string& path = FileArgument(s, "import keys");
    pbx::TWorkbook book;
    ReadWorkbook(book, path);
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TFlexButtons& keys = *p.Registry.FlexButtons;
    pbx::TDialStrings& strings = *p.Registry.DialStrings;
    std::vector<std::string> errors;
    // The load works on the working copies, as while the keys view edits.
    keys.BeginEdit();
    strings.BeginEdit();
    try {
        pbx::LoadFlexButtonsWorkbook(p.Registry, book, errors);
    } catch (const std::exception& e) {
        keys.CancelEdit();
        strings.CancelEdit();
        for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
        throw CommandFailed(std::string("loading the keys failed (nothing was sent): ") + e.what());
    }
    for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
    keys.CommitEdit();
    strings.CommitEdit();
    TableSender sender(s);
    bool sent = sender.Send(pbx::kxtda_consts::flexbuttonsmsg, 1, keys) &&
                sender.Send(pbx::kxtda_consts::dialstringsmsg, 1, strings);
    return sent && errors.empty() ? 0 : ExitFailed;
}

RegisterCommand r1("export extensions", ExportExtensions);
RegisterCommand r2("export speed-dials", ExportSpeedDials);
RegisterCommand r3("export keys", ExportKeys);
RegisterCommand r4("import extensions", ImportExtensions);
RegisterCommand r5("import speed-dials", ImportSpeedDials);
RegisterCommand r6("import keys", ImportKeys);

}  // namespace
}  // namespace pbxctl
