// pbxctl backup / restore / diff: the whole programme of a PBX kept in a
// programme file, put back from one, and two programmes compared. The work is
// the core's (src/programme/); here the arguments are read and the results printed.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ask_user.h"
#include "cli_progress.h"
#include "commands.h"
#include "interrupt.h"
#include "programme.h"
#include "exit_status.h"
#include "programme/model_check.h"
#include "programme/programme_checks.h"
#include "programme/programme_diff.h"
#include "programme/programme_restore.h"
#include "programme/programme_tables.h"
#include "target_check.h"

namespace pbxctl {
namespace {

void PrintError(const std::string& text) { std::fprintf(stderr, "pbxctl: %s\n", text.c_str()); }

// The PBX of this session and the file must be the same PBX, unless the user
// says otherwise; a firmware that changed since is said, not refused.
bool SamePbxOrAllowed(Session& s, const pbx::TProgrammeFile& file, const std::string& where, const char* action) {
    // Works from what the session already knows, so both callers run it before reading the tables
    // and a refused PBX costs no long read. Warnings are printed either way; a non-empty Refusal
    // alone decides.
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

// A PBX of another model than --model: said, and the command ends with
// ExitWrongPbx. `nothing` says what was not done.
int WrongModel(Session& s, const Programme& p, const std::string& nothing) {
    // Callers come here after a failed read, once p.Live.WrongModel() has said that the model is
    // the cause.
    PrintError(pbx::WrongModelText(s.Options().Model) + " (" + p.Live.WrongModelMisfit() + "); " + nothing);
    return ExitWrongPbx;
}

// A programme is only compared with or written to a PBX whose blocks have the
// lengths of the file's, whatever --other-pbx allows.
std::optional<int> OtherKindOfPbx(Session& s, const Programme& p, const pbx::TProgrammeFile& file,
                                  const std::string& where, const std::string& nothing) {
    // Compares against p.Registry, so the tables must have been read first. An empty result means
    // the lengths agree and the caller goes on; otherwise the caller returns the status given
    // here.
    const std::string misfit = pbx::FileLengthMisfit(file, where, p.Registry, s.Options().Model);
    if (misfit.empty()) return std::nullopt;
    PrintError(misfit + "; " + nothing);
    return ExitWrongPbx;
}

// ---- backup FILE

int Backup(Session& s) {
    const auto& args = s.Options().Args;
    if (args.size() != 1) throw UsageError("backup needs one file name: backup FILE");
    Programme p(s);
    {
        // The inner block ends the display before the summary is printed: its destructor brings
        // out the last "Ok" line, which would otherwise appear after the summary.
        CliProgress progress(stdout);
        if (!p.ReadAll(&progress)) {
            // Asked before the general message, since a model mismatch also makes ReadAll return
            // false and would otherwise be reported as a link failure.
            if (p.Live.WrongModel()) return WrongModel(s, p, args[0] + " was not written");
            PrintError("reading the PBX failed; " + args[0] + " was not written");
            return ExitLink;
        }
    }
    // Captured after a complete read, so a read that breaks off never replaces an existing backup
    // with half a programme.
    const pbx::TProgrammeFile file = p.Live.Capture();
    try {
        pbx::SaveProgrammeFile(file, args[0]);
    } catch (const pbx::EProgrammeFileError& e) {
        throw CommandFailed(e.what());
    }
    std::printf("%s\n", pbx::BackupSummary(file, args[0]).c_str());
    return 0;
}

// The target is checked before the login: reading takes minutes on a serial line.
std::optional<int> CheckBackup(const CliOptions& o) {
    if (o.Args.size() != 1) throw UsageError("backup needs one file name: backup FILE");
    return RefuseUnwritableTarget(o.Args[0]);
}

// ---- diff A B (exit 0 equal, 1 different)

int PrintDiff(pbx::TProgrammeFile a, const std::string& whereA, pbx::TProgrammeFile b, const std::string& whereB) {
    // Both programmes are taken by value and moved on, so callers with large ones can give them up
    // without a copy. Equal programmes print nothing at all, not even the header.
    const auto lines = pbx::DiffProgrammes(std::move(a), whereA, std::move(b), whereB);
    if (lines.empty()) return ExitDone;
    std::printf("%s\n", pbx::DiffHeader(whereA, whereB).c_str());
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return ExitDifferent;
}

// Run both before the login and again in DiffWithPbx. The bare word pbx always means the connected
// PBX; a file of that name has to be given as ./pbx.
void DiffArguments(const CliOptions& o) {
    if (o.Args.size() != 2) throw UsageError("diff needs two programmes: diff A B (files, or pbx for the connected PBX)");
    if (o.Args[0] == "pbx" && o.Args[1] == "pbx") throw UsageError("diff compares the PBX with a file, not with itself");
}

// Two files: no PBX needed. With the PBX: the file is checked before the login.
std::optional<int> DiffBeforeLogin(const CliOptions& o) {
    DiffArguments(o);
    try {
        if (o.Args[0] == "pbx" || o.Args[1] == "pbx") {
            // Loaded for its exceptions alone: the result is dropped and DiffWithPbx loads the
            // file again. The index picks the side that is not the PBX, so "diff pbx old" checks
            // argument 1.
            pbx::LoadProgrammeForPbx(o.Args[o.Args[0] == "pbx" ? 1 : 0], o.Model);
            return std::nullopt;
        }
        // PrintDiff stays inside the try, so a file error raised while comparing also ends as
        // ExitBadFile.
        return PrintDiff(pbx::LoadProgrammeFile(o.Args[0]), o.Args[0], pbx::LoadProgrammeFile(o.Args[1]), o.Args[1]);
    } catch (const pbx::EProgrammeFileError& e) {
        PrintError(e.what());
        return ExitBadFile;
    }
}

int DiffWithPbx(Session& s) {
    const auto& args = s.Options().Args;
    DiffArguments(s.Options());
    // Exactly one side is the PBX here: DiffArguments refuses two, and DiffBeforeLogin has already
    // answered a diff of two files.
    const bool pbxFirst = args[0] == "pbx";
    const std::string& path = args[pbxFirst ? 1 : 0];
    pbx::TProgrammeFile file;
    try {
        file = pbx::LoadProgrammeForPbx(path, s.Options().Model);
    } catch (const pbx::EProgrammeFileError& e) {
        throw CommandFailed(e.what());
    }
    if (!SamePbxOrAllowed(s, file, path, "not compared")) return ExitWrongPbx;
    Programme p(s);
    try {
        p.ReadAllOrThrow();
    } catch (const CommandFailed&) {
        // The exception does not tell a wrong model from other failures, so p.Live is asked;
        // anything else is passed on unchanged.
        if (p.Live.WrongModel()) return WrongModel(s, p, "not compared");
        throw;
    }
    if (auto status = OtherKindOfPbx(s, p, file, path, "not compared")) return *status;
    pbx::TProgrammeFile live = p.Live.Capture();
    try {
        // Keeps the order the user typed, because the sides of a diff are not interchangeable:
        // with "diff pbx old" the PBX is side A.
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
    // The added comma closes the last word, so the loop needs no special case after it:
    // "keys,ndss" becomes "keys,ndss," and gives two words. Empty words, as in "keys,,ndss", are
    // skipped.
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
    // An empty result stands for all tables, so a list such as "," must be refused here; otherwise
    // it would restore the whole programme.
    if (chosen.empty()) throw UsageError("--tables names no table");
    return chosen;
}

// Shared by the check before the login and by Restore, so both apply the same tests. File errors
// pass through: the first caller turns them into ExitBadFile, the second into CommandFailed.
pbx::TProgrammeFile RestoreSource(const CliOptions& o) {
    if (o.Args.size() != 1)
        throw UsageError("restore needs one programme file: restore FILE [--tables LIST] [--show-changes] [--yes]");
    return pbx::TRestore::CheckFile(o.Args[0], o.Model);
}

std::optional<int> CheckRestore(const CliOptions& o) {
    // Called for its UsageError only: a mistyped table name is refused before the file is read or
    // the PBX is contacted.
    ChosenTables(o);
    try {
        RestoreSource(o);
    } catch (const pbx::EProgrammeFileError& e) {
        PrintError(std::string(e.what()) + "; nothing was sent to the PBX");
        return ExitBadFile;
    }
    return std::nullopt;
}

// Without a terminal on standard input there is nobody to ask, so this throws instead of waiting
// or assuming consent. At the question, any answer but Yes counts as a refusal.
bool Confirmed(const CliOptions& o, std::size_t tables) {
    if (o.Extra.count("--yes")) return true;
    if (::isatty(STDIN_FILENO) != 1)
        throw UsageError("restore would write " + std::to_string(tables) +
                         " table(s); confirm with --yes (standard input is no terminal to ask on)");
    return AskYesNo("Write " + std::to_string(tables) + " table(s) to the PBX?") == TAnswer::Yes;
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
    if (!SamePbxOrAllowed(s, file, path, "nothing was written")) return ExitWrongPbx;

    Programme p(s);
    {
        CliProgress progress(stdout);
        if (!p.ReadAll(&progress)) {
            if (p.Live.WrongModel()) return WrongModel(s, p, "nothing was written");
            PrintError("reading the PBX failed; nothing was written");
            return ExitLink;
        }
    }
    if (auto status = OtherKindOfPbx(s, p, file, path, "nothing was written")) return *status;
    // Optional so that the plan can be built inside the try and still be used after it.
    std::optional<pbx::TRestore> planned;
    try {
        // Planned from the tables just read and before any write, which is why a refused keys plan
        // can end with ExitNothingSent.
        planned.emplace(p.Live, file, path, chosen);
    } catch (const pbx::EKeysPlanRefused& e) {
        PrintError(std::string(e.what()) + "; nothing was written");
        return ExitNothingSent;
    }
    pbx::TRestore& restore = *planned;
    const auto& plan = restore.Plan();
    // Strings that keys staying on the PBX dial from are not changed under them.
    for (const std::string& line : restore.HeldBack()) std::printf("Not restored: %s.\n", line.c_str());
    // An empty plan is success only if no string was held back; otherwise the PBX still differs
    // from the file and the status has to show it.
    if (plan.empty()) {
        if (!restore.HeldBack().empty()) {
            std::printf("Nothing else differs from %s: nothing was written.\n", path.c_str());
            return ExitNothingSent;
        }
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
    // Asked after the plan has been printed, so the user decides knowing which tables would
    // change.
    if (!Confirmed(o, plan.size())) {
        std::printf("Nothing was written.\n");
        return ExitStopped;  // the user said no, or stopped at the question
    }

    std::vector<pbx::TRestoreOutcome> outcomes;
    {
        const WritingToPbx writing;
        // Destroyed at the end of this block, ahead of the WritingToPbx object declared before it,
        // so the held last line is out before the outcomes are listed.
        CliProgress progress(stdout);
        outcomes = restore.Write({&progress, StopRequested});
    }
    if (StopRequested()) PrintError("stopped by the user after the request in flight; what reached the PBX:");
    // Printed after a stop as well: tables may already have been written by then, and these lines
    // tell the user what the PBX now holds.
    for (const auto& outcome : outcomes) std::printf("%s\n", pbx::RestoreOutcomeText(outcome, HowToCheck).c_str());
    for (const std::string& line : restore.KeysLines()) std::printf("%s\n", line.c_str());
    std::printf("%s\n", pbx::RestoreSummary(outcomes, path).c_str());
    if (!restore.HeldBack().empty())
        std::printf("%zu dial string(s) were left as the PBX holds them (named above).\n", restore.HeldBack().size());
    // Complete covers just the tables that were planned. Strings held back still leave the PBX
    // short of the file, hence ExitPartly instead of 0.
    if (pbx::RestoreComplete(outcomes)) return restore.HeldBack().empty() ? 0 : ExitPartly;
    const int status = StatusOf(pbx::RestoreState(outcomes));
    // Every write acknowledged, but not every table read back as written.
    return status == ExitDone ? ExitUnknown : status;
}

RegisterCommand r1("backup", Backup);
RegisterCommand r2("restore", Restore);
RegisterCommand r3("diff", DiffWithPbx);
// These checks run before the login and may end the command: a returned status is final, while
// nullopt lets the command registered under the same name go on.
RegisterBeforeLogin b1("diff", DiffBeforeLogin);
RegisterBeforeLogin b2("restore", CheckRestore);
RegisterBeforeLogin b3("backup", CheckBackup);

}  // namespace
}  // namespace pbxctl
