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
#include "target_check.h"
#include "tables/held_blocks.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "views/progress_tracker.h"
#include "views/row_import.h"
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
    std::vector<std::string> notes;
    WriteWorkbook([&] {
        try {
            pbx::SaveFlexButtonsWorkbook(p.Registry, path, &notes);
        } catch (const pbx::EWorkbookError&) {
            throw;
        } catch (const std::exception& e) {
            throw CommandFailed(std::string("the keys cannot be saved (no file written): ") + e.what());
        }
        for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
    });
    return 0;
}

// ---- import

// The sheet an import reads; sheets of other views are named as skipped.
const pbx::TWorksheet* SheetOf(const pbx::TWorkbook& book, std::string_view view, const char* command,
                               pbx::TImportReport* report) {
    std::vector<std::string> skipped;
    const pbx::TWorksheet* sheet = pbx::SheetOfView(book, view, skipped);
    for (const std::string& line : skipped) std::fprintf(stderr, "Skipped %s\n", line.c_str());
    (void)report;
    if (sheet == nullptr)
        throw ChangeRefused(std::string(command) + ": the workbook holds no sheet for the " + std::string(view) +
                            " view; nothing was sent to the PBX");
    return sheet;
}

// The rows a load refused while reading the sheet (formulas without a result)
// are not loaded: the table's save counts them as unchanged rows, which they
// are not.
pbx::TImportReport Combined(pbx::TImportReport read, const pbx::TImportReport& saved) {
    pbx::TImportReport all = saved;
    all.Unchanged -= static_cast<int>(read.Refused.size());
    all.Refused.insert(all.Refused.begin(), read.Refused.begin(), read.Refused.end());
    all.Skipped = read.Skipped;
    all.SkippedNamed = read.SkippedNamed;
    return all;
}

// "Send to PBX" of what a load stored (nothing is sent when it stored
// nothing), then the summary line; the exit status. `held` is the table's
// blocks as read, before the load changed them.
int SendImported(Session& s, const std::string& what, std::string_view caption, pbx::TPbxBaseData& table,
                 const std::vector<pbx::ByteString>& held, const pbx::TImportReport& report) {
    std::vector<pbx::TTableOutcome> outcomes;
    if (report.AnyStored()) {
        TableSender sender(s);
        sender.Send(caption, table, held);
        outcomes = sender.Outcomes();
    }
    return ImportSummary(what, report, outcomes, pbx::OverallState(outcomes));
}

int ImportExtensions(Session& s) {
    const std::string& path = FileArgument(s, "import extensions");
    pbx::TWorkbook book;
    ReadWorkbook(book, path);
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TMainExtDSlist rows;
    rows.LoadFromTable(*p.Registry.ExtParameters, *p.Registry.FlexNumber);
    pbx::TImportReport read;
    if (const pbx::TWorksheet* sheet = SheetOf(book, pbx::ExtensionsSheetName, "import extensions", &read)) rows.ImportFrom(*sheet, &read);
    const std::vector<pbx::ByteString> held = p.Registry.ExtParameters->Blocks;
    const pbx::TImportReport report =
        Combined(read, rows.SaveToTable(*p.Registry.ExtParameters, *p.Registry.FlexNumber));
    return SendImported(s, "Extensions", pbx::kxtda_consts::extensionsmsg, *p.Registry.ExtParameters, held, report);
}

int ImportSpeedDials(Session& s) {
    const std::string& path = FileArgument(s, "import speed-dials");
    pbx::TWorkbook book;
    ReadWorkbook(book, path);
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TSpeedDialDSlist rows;
    rows.LoadFromTable(*p.Registry.SpeedDials);
    pbx::TImportReport read;
    if (const pbx::TWorksheet* sheet = SheetOf(book, pbx::SpeedDialsSheetName, "import speed-dials", &read)) rows.ImportFrom(*sheet, &read);
    const std::vector<pbx::ByteString> held = p.Registry.SpeedDials->Blocks;
    const pbx::TImportReport report = Combined(read, rows.SaveToTable(*p.Registry.SpeedDials));
    return SendImported(s, "Speed dials", pbx::kxtda_consts::speeddialsmsg, *p.Registry.SpeedDials, held, report);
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
    pbx::TImportReport report;
    // The load works on the working copies, as while the keys view edits;
    // the blocks themselves stay as the PBX holds them until the commit.
    keys.BeginEdit();
    strings.BeginEdit();
    try {
        pbx::LoadFlexButtonsWorkbook(p.Registry, book, errors, &report);
    } catch (const std::exception& e) {
        keys.CancelEdit();
        strings.CancelEdit();
        for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
        throw CommandFailed(std::string("loading the keys failed (nothing was sent): ") + e.what());
    }
    const std::vector<pbx::ByteString> originalKeys = keys.Blocks;
    const pbx::ByteString originalStrings = pbx::StoredBlock(strings, 0);
    keys.CommitEdit();
    strings.CommitEdit();
    TableSender sender(s);
    sender.SendKeys(p.Registry, originalStrings, originalKeys);
    const pbx::TSendState state = sender.Outcomes().empty() ? pbx::TSendState::AllStored : sender.KeysState();
    return ImportSummary("Keys", report, sender.Outcomes(), state);
}

RegisterCommand r1("export extensions", ExportExtensions);
RegisterCommand r2("export speed-dials", ExportSpeedDials);
RegisterCommand r3("export keys", ExportKeys);
RegisterCommand r4("import extensions", ImportExtensions);
RegisterCommand r5("import speed-dials", ImportSpeedDials);
RegisterCommand r6("import keys", ImportKeys);

// An export's file is checked before the login, not after every table was read.
std::optional<int> CheckExport(const CliOptions& o) {
    if (o.Args.size() != 1) throw UsageError(o.Command + " needs one file name: " + o.Command + " FILE");
    return RefuseUnwritableTarget(o.Args[0]);
}
RegisterBeforeLogin b1("export extensions", CheckExport);
RegisterBeforeLogin b2("export speed-dials", CheckExport);
RegisterBeforeLogin b3("export keys", CheckExport);

// An import's workbook is read once before the login too: a file that is no
// workbook is said without connecting (the command reads it again, as it is then).
std::optional<int> CheckImport(const CliOptions& o) {
    if (o.Args.size() != 1) throw UsageError(o.Command + " needs one file name: " + o.Command + " FILE");
    try {
        pbx::TWorkbook book;
        ReadWorkbook(book, o.Args[0]);
    } catch (const CommandFailed& e) {
        std::fprintf(stderr, "pbxctl: %s\n", e.what());
        return ExitBadFile;
    }
    return std::nullopt;
}
RegisterBeforeLogin b4("import extensions", CheckImport);
RegisterBeforeLogin b5("import speed-dials", CheckImport);
RegisterBeforeLogin b6("import keys", CheckImport);

}  // namespace
}  // namespace pbxctl
