// pbxctl read-all, show TABLE, write-back: the PBX tables as the views show them.
#include <cstdio>
#include <string>

#include "app/save_all.h"
#include "cli_progress.h"
#include "commands.h"
#include "programme.h"
#include "target_check.h"
#include "tsv_escape.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/ansi_codepage.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "workbook/workbook.h"

namespace pbxctl {
namespace {

// Registers the commands that read the PBX tables and then save them to a workbook, print them as
// tab-separated text or send them back. Each handler rejects surplus arguments before it builds a
// Programme, has that read the tables, and works on the tables in its Registry. The show commands
// leave a failed read to ReadAllOrThrow, while read-all and write-back show progress and turn a
// failed ReadAll into an exit status. Static objects at the end enter the handlers in the command
// map during start-up.
void PrintRows(const pbx::TDoubleStringList& rows, const char* header) {
    std::printf("%s\n", header);
    for (std::size_t r = 0; r < rows.Count(); ++r) {
        const auto& row = rows.Row(r);
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) line += (c ? "\t" : "") + TsvField(row[c]);
        std::printf("%s\n", line.c_str());
    }
}

// The size check makes Args[allowed] a valid index: it is the first surplus argument, so with
// allowed 0 and arguments "a b" the message names 'a'.
void NoArguments(Session& s, std::size_t allowed) {
    if (s.Options().Args.size() > allowed)
        throw UsageError("unexpected argument '" + s.Options().Args[allowed] + "'");
}

// read-all [--save FILE]: with --save, the "Save all" workbook of the tables read.
int ReadAllCommand(Session& s) {
    NoArguments(s, 0);
    Programme p(s);
    CliProgress progress(stdout);
    if (!p.ReadAll(&progress)) {
        // A wrong model is reported by exception first; only when this returns is the failure put
        // down to the link.
        p.ThrowIfWrongModel("nothing was done");
        return ExitLink;
    }
    progress.Flush();  // the last step's line before what follows
    auto save = s.Options().Extra.find("--save");
    if (save == s.Options().Extra.end()) return 0;
    // Only workbook errors become CommandFailed; other exceptions pass through, and "Done." is
    // printed only once the save has returned.
    try {
        pbx::SaveAllToWorkbook(p.Registry, save->second);
    } catch (const pbx::EWorkbookError& e) {
        throw CommandFailed(e.what());
    }
    std::printf("Done.\n");
    return 0;
}

int ShowExtensions(Session& s) {
    NoArguments(s, 0);
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TMainExtDSlist rows;
    // The rows draw on two tables, the extension parameters and the flexible numbering, so both
    // must have been read.
    rows.LoadFromTable(*p.Registry.ExtParameters, *p.Registry.FlexNumber);
    PrintRows(rows, "#\tExtension\tName\tCOS");
    return 0;
}

int ShowSpeedDials(Session& s) {
    NoArguments(s, 0);
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TSpeedDialDSlist rows;
    rows.LoadFromTable(*p.Registry.SpeedDials);
    PrintRows(rows, "#\tName\tNumber");
    return 0;
}

int ShowFlexNumbering(Session& s) {
    NoArguments(s, 0);
    Programme p(s);
    p.ReadAllOrThrow();
    const auto& flex = *p.Registry.FlexNumber;
    std::printf("Kind\t#\tDigits\tAdditional digits\n");
    // Plans count from 1 to PlanCount inclusive, and those without leading digits are left out.
    for (int j = 1; j <= flex.PlanCount; ++j)
        if (!flex.LeadingDigits(j).empty())
            std::printf("plan\t%d\t%s\t%d\n", j, TsvField(flex.LeadingDigits(j)).c_str(), flex.AdditionalDigits(j));
    // Features count from 0, unlike plans. The row ends in a tab so that it keeps the header's
    // four columns, with the last one empty.
    for (int k = 0; k < flex.FeatureCount; ++k)
        if (!flex.FeatureNumber(k).empty()) std::printf("feature\t%d\t%s\t\n", k, TsvField(flex.FeatureNumber(k)).c_str());
    return 0;
}

int ShowDialStrings(Session& s) {
    NoArguments(s, 0);
    Programme p(s);
    p.ReadAllOrThrow();
    const auto& strings = *p.Registry.DialStrings;
    std::printf("#\tDial string\n");
    // Empty slots are printed too, so the output has one row per slot, numbered from 0.
    for (int i = 0; i < strings.SlotCount; ++i) std::printf("%d\t%s\n", i, TsvField(strings.GetDialString(i)).c_str());
    return 0;
}

int ShowNdss(Session& s) {
    NoArguments(s, 0);
    Programme p(s);
    p.ReadAllOrThrow();
    const auto& ndss = *p.Registry.NDSSkeyTable;
    std::printf("Key\tNumber\n");
    // Keys count from 1 to KeyCount() inclusive; unused ones leave gaps in the numbering.
    for (int k = 1; k <= ndss.KeyCount(); ++k)
        if (ndss.IsKeyUsed(k)) std::printf("%d\t%s\n", k, TsvField(ndss.GetKeyNumber(k)).c_str());
    return 0;
}

// Reads every table and writes the editable ones back as they came: a loss-free
// round trip any user can run to check the link and the tool.
int WriteBack(Session& s) {
    NoArguments(s, 0);
    Programme p(s);
    CliProgress progress(stdout);
    if (!p.ReadAll(&progress)) {
        p.ThrowIfWrongModel("nothing was done");
        return ExitLink;
    }
    namespace c = pbx::kxtda_consts;
    TableSender sender(s);
    for (pbx::TPbxBaseData* table : std::initializer_list<pbx::TPbxBaseData*>{
             p.Registry.ExtParameters, p.Registry.SpeedDials, p.Registry.DialStrings, p.Registry.FlexButtons}) {
        // The caption is chosen by comparing pointers, and the last branch takes whatever is left:
        // a table added to the list above needs its own branch, or it is sent under the flexible
        // buttons caption.
        const std::string_view caption = table == p.Registry.ExtParameters ? c::extensionsmsg
                                         : table == p.Registry.SpeedDials  ? c::speeddialsmsg
                                         : table == p.Registry.DialStrings ? c::dialstringsmsg
                                                                           : c::flexbuttonsmsg;
        // A PBX that did not take one table as it should is not trusted with the next.
        if (!sender.Send(caption, *table).Acknowledged) break;
    }
    // The loop may have stopped early, so the exit status comes from the outcomes the sender
    // collected.
    return StatusOf(pbx::OverallState(sender.Outcomes()));
}

// The name is the map key, so registering the same name twice replaces the earlier handler.
RegisterCommand r1("read-all", ReadAllCommand);
RegisterCommand r2("show extensions", ShowExtensions);
RegisterCommand r3("show speed-dials", ShowSpeedDials);
RegisterCommand r4("show flex-numbering", ShowFlexNumbering);
RegisterCommand r5("show dial-strings", ShowDialStrings);
RegisterCommand r6("show ndss", ShowNdss);
RegisterCommand r7("write-back", WriteBack);
// Without --save this returns nothing and the command goes on to the login; with it, an unusable
// target can end the command before the password is asked.
RegisterBeforeLogin b1("read-all", [](const CliOptions& o) -> std::optional<int> {
    auto save = o.Extra.find("--save");
    return save == o.Extra.end() ? std::nullopt : RefuseUnwritableTarget(save->second);
});

}  // namespace
}  // namespace pbxctl
