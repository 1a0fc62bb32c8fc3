// pbxctl backup / restore / diff: the whole programme of a PBX kept in a
// programme file, put back from one, and two programmes compared. The work is
// the core's (src/programme/); here the arguments are read and the results printed.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli_progress.h"
#include "commands.h"
#include "interrupt.h"
#include "programme.h"
#include "programme/programme_checks.h"
#include "programme/programme_diff.h"
#include "programme/programme_restore.h"
#include "programme/programme_tables.h"

namespace pbxctl {
namespace {

void PrintError(const std::string& text) { std::fprintf(stderr, "pbxctl: %s\n", text.c_str()); }

// The PBX of this session and the file must be the same PBX, unless the user
// says otherwise; a firmware that changed since is said, not refused.
bool SamePbxOrAllowed(Session& s, const pbx::TProgrammeFile& file, const std::string& where, const char* action) {
    const pbx::TIdentityCheck identity = pbx::CompareIdentity(file, where, s.Comm());
    for (const std::string& warning : identity.Warnings) PrintError("warning: " + warning);
    if (identity.Refusal.empty()) return true;
    if (s.Options().Extra.count("--other-pbx")) {
        PrintError("warning: " + identity.Refusal + " (--other-pbx: going on)");
        return true;
    }
    PrintError(identity.Refusal + "; " + action + " (give --other-pbx to go on all the same)");
    return false;
}

// ---- backup FILE

int Backup(Session& s) {
    const auto& args = s.Options().Args;
    if (args.size() != 1) throw UsageError("backup needs one file name: backup FILE");
    Programme p(s);
    {
        CliProgress progress(stdout);
        if (!p.ReadAll(&progress)) {
            PrintError("reading the PBX failed; " + args[0] + " was not written");
            return ExitFailed;
        }
    }
    const pbx::TProgrammeFile file = p.Live.Capture();
    try {
        pbx::SaveProgrammeFile(file, args[0]);
    } catch (const pbx::EProgrammeFileError& e) {
        throw CommandFailed(e.what());
    }
    std::printf("%s\n", pbx::BackupSummary(file, args[0]).c_str());
    return 0;
}

// ---- diff A B

// Exit statuses of diff: 0 equal, 1 different; errors from 2 up (the link's
// codes, 3 a file that cannot be used, and 4 for a link that did not open,
// which other commands give as 1).
constexpr int ExitDiffLinkNotOpen = 4;

int PrintDiff(pbx::TProgrammeFile a, const std::string& whereA, pbx::TProgrammeFile b, const std::string& whereB) {
    const auto lines = pbx::DiffProgrammes(std::move(a), whereA, std::move(b), whereB);
    if (lines.empty()) return 0;
    std::printf("%s\n", pbx::DiffHeader(whereA, whereB).c_str());
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return 1;
}

void DiffArguments(const CliOptions& o) {
    if (o.Args.size() != 2) throw UsageError("diff needs two programmes: diff A B (files, or pbx for the connected PBX)");
    if (o.Args[0] == "pbx" && o.Args[1] == "pbx") throw UsageError("diff compares the PBX with a file, not with itself");
}

// Two files: no PBX needed. With the PBX: the file is checked before the login.
std::optional<int> DiffBeforeLogin(const CliOptions& o) {
    DiffArguments(o);
    try {
        if (o.Args[0] == "pbx" || o.Args[1] == "pbx") {
            pbx::LoadProgrammeForPbx(o.Args[o.Args[0] == "pbx" ? 1 : 0], o.Model);
            return std::nullopt;
        }
        return PrintDiff(pbx::LoadProgrammeFile(o.Args[0]), o.Args[0], pbx::LoadProgrammeFile(o.Args[1]), o.Args[1]);
    } catch (const pbx::EProgrammeFileError& e) {
        PrintError(e.what());
        return ExitFailed;
    }
}

int DiffWithPbx(Session& s) {
    const auto& args = s.Options().Args;
    DiffArguments(s.Options());
    const bool pbxFirst = args[0] == "pbx";
    const std::string& path = args[pbxFirst ? 1 : 0];
    pbx::TProgrammeFile file;
    try {
        file = pbx::LoadProgrammeForPbx(path, s.Options().Model);
    } catch (const pbx::EProgrammeFileError& e) {
        throw CommandFailed(e.what());
    }
    if (!SamePbxOrAllowed(s, file, path, "not compared")) return ExitFailed;
    Programme p(s);
    p.ReadAllOrThrow();
    pbx::TProgrammeFile live = p.Live.Capture();
    try {
        return pbxFirst ? PrintDiff(std::move(live), "the PBX", std::move(file), path)
                        : PrintDiff(std::move(file), path, std::move(live), "the PBX");
    } catch (const pbx::EProgrammeFileError& e) {
        throw CommandFailed(e.what());
    }
}

// ---- restore FILE [--tables LIST] [--show-changes] [--other-pbx] [--yes]

// The tables --tables names, all when it is not given.
std::vector<std::string> ChosenTables(const CliOptions& o) {
    auto given = o.Extra.find("--tables");
    if (given == o.Extra.end()) return {};
    std::vector<std::string> chosen;
    std::string list = given->second + ",";
    for (std::size_t from = 0, comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1) {
        const std::string word = list.substr(from, comma - from);
        if (word.empty()) continue;
        const std::string name = pbx::FindProgrammeTable(word);
        if (name.empty())
            throw UsageError("--tables: '" + word + "' is no table (flex-numbering, extensions, speed-dials, icd-groups, "
                             "dial-strings, ndss, keys)");
        chosen.push_back(name);
    }
    if (chosen.empty()) throw UsageError("--tables names no table");
    return chosen;
}

pbx::TProgrammeFile RestoreSource(const CliOptions& o) {
    if (o.Args.size() != 1)
        throw UsageError("restore needs one programme file: restore FILE [--tables LIST] [--show-changes] [--yes]");
    return pbx::TRestore::CheckFile(o.Args[0], o.Model);
}

std::optional<int> CheckRestore(const CliOptions& o) {
    ChosenTables(o);
    try {
        RestoreSource(o);
    } catch (const pbx::EProgrammeFileError& e) {
        PrintError(std::string(e.what()) + "; nothing was sent to the PBX");
        return ExitFailed;
    }
    return std::nullopt;
}

bool Confirmed(const CliOptions& o, std::size_t tables) {
    if (o.Extra.count("--yes")) return true;
    if (::isatty(STDIN_FILENO) != 1)
        throw UsageError("restore would write " + std::to_string(tables) +
                         " table(s); confirm with --yes (standard input is no terminal to ask on)");
    std::fprintf(stderr, "Write %zu table(s) to the PBX? [y/N] ", tables);
    std::fflush(stderr);
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

int Restore(Session& s) {
    const CliOptions& o = s.Options();
    const std::vector<std::string> chosen = ChosenTables(o);
    pbx::TProgrammeFile file;
    try {
        file = RestoreSource(o);
    } catch (const pbx::EProgrammeFileError& e) {
        throw CommandFailed(std::string(e.what()) + "; nothing was sent to the PBX");
    }
    const std::string& path = o.Args[0];
    if (!SamePbxOrAllowed(s, file, path, "nothing was written")) return ExitFailed;

    Programme p(s);
    {
        CliProgress progress(stdout);
        if (!p.ReadAll(&progress)) {
            PrintError("reading the PBX failed; nothing was written");
            return ExitFailed;
        }
    }
    pbx::TRestore restore(p.Live, file, path, chosen);
    const auto& plan = restore.Plan();
    if (plan.empty()) {
        std::printf("The PBX already holds the programme of %s: nothing to restore.\n", path.c_str());
        return 0;
    }
    const bool full = o.Extra.count("--show-changes") > 0;
    std::printf("%s\n", pbx::DiffHeader("the PBX", path).c_str());
    for (const auto& table : plan) {
        std::printf("%s\n", pbx::RestorePlanLine(table).c_str());
        if (full)
            for (const auto& line : table.Changes) std::printf("  %s\n", line.c_str());
    }
    if (!full) std::printf("(--show-changes lists every change)\n");
    if (!Confirmed(o, plan.size())) {
        std::printf("Nothing was written.\n");
        return ExitFailed;
    }

    std::vector<pbx::TRestoreOutcome> outcomes;
    {
        const WritingToPbx writing;
        CliProgress progress(stdout);
        outcomes = restore.Write({&progress, StopRequested});
    }
    if (StopRequested()) PrintError("stopped by the user after the request in flight; what reached the PBX:");
    for (const auto& outcome : outcomes) std::printf("%s\n", pbx::RestoreOutcomeText(outcome, HowToCheck).c_str());
    std::printf("%s\n", pbx::RestoreSummary(outcomes, path).c_str());
    if (pbx::RestoreComplete(outcomes)) return 0;
    const int status = StatusOf(pbx::RestoreState(outcomes));
    return status == 0 ? ExitFailed : status;
}

RegisterCommand r1("backup", Backup);
RegisterCommand r2("restore", Restore);
RegisterCommand r3("diff", DiffWithPbx);
RegisterBeforeLogin b1("diff", DiffBeforeLogin);
RegisterBeforeLogin b2("restore", CheckRestore);

}  // namespace
}  // namespace pbxctl
