// pbxctl backup / restore / diff: the whole programme of a PBX kept in a
// programme file, put back from one, and two programmes compared.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli_progress.h"
#include "commands.h"
#include "programme.h"
#include "programme/programme_diff.h"
#include "programme/programme_tables.h"
#include "settings/pbx_models.h"
#include "workbook/kxtda_consts.h"

namespace pbxctl {
namespace {

std::string ModelText(int model) {
    if (model < 0 || model > 6) return "no model";
    return std::string(pbx::PbxModelNames[model]) + " (model " + std::to_string(model) + ")";
}

void PrintError(const std::string& text) { std::fprintf(stderr, "pbxctl: %s\n", text.c_str()); }

// The programme as the connected PBX holds it, after a read of every table.
pbx::TProgrammeFile Capture(Session& s, Programme& p) { return pbx::CaptureProgramme(s.Comm(), p.Registry); }

pbx::TProgrammeFile ReadPbx(Session& s) {
    Programme p(s);
    p.ReadAllOrThrow();
    return Capture(s, p);
}

// ---- backup FILE

int Backup(Session& s) {
    const auto& args = s.Options().Args;
    if (args.size() != 1) throw UsageError("backup needs one file name: backup FILE");
    Programme p(s);
    CliProgress progress(stdout);
    if (!p.ReadAll(&progress)) {
        PrintError("reading the PBX failed; " + args[0] + " was not written");
        return ExitFailed;
    }
    const pbx::TProgrammeFile file = Capture(s, p);
    try {
        pbx::SaveProgrammeFile(file, args[0]);
    } catch (const pbx::EProgrammeFileError& e) {
        throw CommandFailed(e.what());
    }
    std::size_t bytes = 0;
    for (const auto& [id, image] : file.Blocks) bytes += image.size();
    std::printf("Saved the programme of the %s (%zu blocks, %zu bytes) to %s\n", ModelText(file.Model).c_str(),
                file.Blocks.size(), bytes, args[0].c_str());
    return 0;
}

// ---- diff A B

int PrintDiff(pbx::TProgrammeFile a, const std::string& whereA, pbx::TProgrammeFile b, const std::string& whereB) {
    const auto lines = pbx::DiffProgrammes(std::move(a), whereA, std::move(b), whereB);
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return lines.empty() ? 0 : 1;
}

void DiffArguments(const CliOptions& o) {
    if (o.Args.size() != 2) throw UsageError("diff needs two programmes: diff A B (files, or pbx for the connected PBX)");
    if (o.Args[0] == "pbx" && o.Args[1] == "pbx") throw UsageError("diff compares the PBX with a file, not with itself");
}

// Two files: no PBX needed.
std::optional<int> DiffFiles(const CliOptions& o) {
    DiffArguments(o);
    if (o.Args[0] == "pbx" || o.Args[1] == "pbx") return std::nullopt;
    try {
        return PrintDiff(pbx::LoadProgrammeFile(o.Args[0]), o.Args[0], pbx::LoadProgrammeFile(o.Args[1]), o.Args[1]);
    } catch (const pbx::EProgrammeFileError& e) {
        PrintError(e.what());
        return ExitFailed;
    }
}

int DiffWithPbx(Session& s) {
    const auto& args = s.Options().Args;
    DiffArguments(s.Options());
    try {
        // The file first: a damaged one is refused before the PBX is read.
        const bool pbxFirst = args[0] == "pbx";
        pbx::TProgrammeFile file = pbx::LoadProgrammeFile(args[pbxFirst ? 1 : 0]);
        pbx::TProgrammeFile live = ReadPbx(s);
        return pbxFirst ? PrintDiff(std::move(live), "the PBX", std::move(file), args[1])
                        : PrintDiff(std::move(file), args[0], std::move(live), "the PBX");
    } catch (const pbx::EProgrammeFileError& e) {
        throw CommandFailed(e.what());
    }
}

// ---- restore FILE [--tables LIST] [--yes]

// The tables --tables names, all when it is not given.
std::vector<std::string> ChosenTables(const CliOptions& o) {
    auto given = o.Extra.find("--tables");
    if (given == o.Extra.end()) return pbx::ProgrammeTableNames();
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

// The file a restore would write, checked before anything reaches the PBX.
pbx::TProgrammeFile RestoreSource(const CliOptions& o) {
    if (o.Args.size() != 1) throw UsageError("restore needs one programme file: restore FILE [--tables LIST] [--yes]");
    const std::string& path = o.Args[0];
    pbx::TProgrammeFile file = pbx::LoadProgrammeFile(path);
    if (file.Model < 0)
        throw pbx::EProgrammeFileError(path + ": the file names no PBX model, so it cannot be checked against the PBX");
    if (file.Model != o.Model)
        throw pbx::EProgrammeFileError(path + ": the file holds a programme of the " + ModelText(file.Model) +
                                       ", but the PBX is a " + ModelText(o.Model) +
                                       " (--model); a programme fits only its own model");
    // Every block of the model's tables must be there.
    pbx::TOfflineProgramme check(file, path);
    return file;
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

enum class TOutcome { NotSent, WriteFailed, NotChecked, ReadsBackDifferent, Restored };

const char* OutcomeText(TOutcome o) {
    switch (o) {
        case TOutcome::NotSent: return "not sent";
        case TOutcome::WriteFailed: return "write failed; the PBX may hold part of it";
        case TOutcome::NotChecked: return "written, but reading it back failed: not checked";
        case TOutcome::ReadsBackDifferent: return "written, but reads back different";
        case TOutcome::Restored: return "restored";
    }
    return "";
}

// Transfers one table's write takes, as its progress line counts them.
int WriteTransfers(const pbx::TProgrammeTable& t) { return t.Name == "Flex numbering" || t.Name == "Extensions" ? 2 : 1; }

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

    Programme p(s);
    {
        CliProgress progress(stdout);
        if (!p.ReadAll(&progress)) {
            PrintError("reading the PBX failed; nothing was written");
            return ExitFailed;
        }
    }
    pbx::TProgrammeFile before = Capture(s, p);
    std::vector<pbx::TProgrammeTable> changed;
    for (const auto& t : pbx::ProgrammeTables(p.Registry, file.Model))
        if (std::find(chosen.begin(), chosen.end(), t.Name) != chosen.end() && !pbx::TableMatchesFile(t, file))
            changed.push_back(t);
    if (changed.empty()) {
        std::printf("The PBX already holds the programme of %s: nothing to restore.\n", path.c_str());
        return 0;
    }
    for (const auto& line : pbx::DiffProgrammes(std::move(before), "the PBX", file, path, chosen))
        std::printf("%s\n", line.c_str());
    if (!Confirmed(o, changed.size())) {
        std::printf("Nothing was written.\n");
        return ExitFailed;
    }

    std::vector<TOutcome> outcome(changed.size(), TOutcome::NotSent);
    {
        TableSender sender(s);
        for (std::size_t i = 0; i < changed.size(); ++i) {
            pbx::LoadTableFromFile(changed[i], file, path);
            const bool sent = sender.Send(changed[i].Name + "..", WriteTransfers(changed[i]), *changed[i].Table);
            outcome[i] = sent ? TOutcome::NotChecked : TOutcome::WriteFailed;
            // A PBX that failed one write is not trusted with the next.
            if (!sent) break;
        }
    }
    {
        // What counts is what the PBX holds now: every table written is read back.
        CliProgress progress(stdout);
        pbx::TProgressTracker tracker(&s.Comm(), &progress);
        for (std::size_t i = 0; i < changed.size() && outcome[i] == TOutcome::NotChecked; ++i) {
            tracker.AddStep("Check " + changed[i].Name + "..", 1, pbx::piBusy);
            const bool read = changed[i].Table->ReadFromPBX();
            if (read) outcome[i] = pbx::TableMatchesFile(changed[i], file) ? TOutcome::Restored : TOutcome::ReadsBackDifferent;
            if (tracker.Lines().back().Image == pbx::piBusy) tracker.FinishStep(read);
            if (!read) break;
        }
    }

    std::string restored, missing;
    std::size_t count = 0;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        std::printf("%s: %s\n", changed[i].Name.c_str(), OutcomeText(outcome[i]));
        std::string& list = outcome[i] == TOutcome::Restored ? restored : missing;
        list += (list.empty() ? "" : ", ") + changed[i].Name;
        count += outcome[i] == TOutcome::Restored;
    }
    if (missing.empty()) {
        std::printf("Restored %zu table(s) from %s (%s); each reads back equal.\n", count, path.c_str(), restored.c_str());
        return 0;
    }
    std::printf("Restore incomplete: %zu of %zu table(s) restored%s; not restored: %s.\n", count, changed.size(),
                restored.empty() ? "" : (" (" + restored + ")").c_str(), missing.c_str());
    return ExitFailed;
}

RegisterCommand r1("backup", Backup);
RegisterCommand r2("restore", Restore);
RegisterCommand r3("diff", DiffWithPbx);
RegisterBeforeLogin b1("diff", DiffFiles);
RegisterBeforeLogin b2("restore", CheckRestore);

}  // namespace
}  // namespace pbxctl
