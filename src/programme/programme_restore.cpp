/*
 * Plans and carries out the restore of a programme file, or of the checked differences, to a PBX.
 * The constructor compares each chosen table with what the PBX holds and keeps those that differ,
 * with flexible keys and dial strings planned together as one unit at the end of the list. Write
 * sends the plain tables first, then that unit, and finally reads the stored tables back to
 * compare them with their targets. Its outcomes run parallel to Tables, and the functions at the
 * end turn them into lines, a summary and an overall state.
 */
#include "programme/programme_restore.h"

#include <algorithm>
#include <limits>
#include <map>

#include "flexbuttons/dial_string_slots.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/send_keys.h"
#include "programme/programme_checks.h"
#include "programme/programme_diff.h"
#include "programme/programme_differences.h"
#include "programme/programme_tables.h"
#include "programme/record_names.h"
#include "protocol/CommKXTDA.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/progress_tracker.h"

namespace pbx {

namespace {

const char* const kKeys = "Flex buttons";
const char* const kDialStrings = "Dial strings";

// An empty list stands for all tables, not for none.
bool Chosen(const std::vector<std::string>& tables, const std::string& name) {
    return tables.empty() || std::find(tables.begin(), tables.end(), name) != tables.end();
}

// Starts from the table's present blocks and replaces those that t.Blocks lists, each at its own
// index, so a block without an entry there stays as it is. The file must hold every listed id, as
// the result of Find is used directly.
std::vector<ByteString> BlocksOf(const TProgrammeTable& t, const TProgrammeFile& file) {
    std::vector<ByteString> blocks = t.Table->Blocks;
    for (const TTableBlock& b : t.Blocks) blocks.at(static_cast<std::size_t>(b.Index)) = *file.Find(b.Id);
    return blocks;
}

// "dial string 4999 left as the PBX holds it: extension 101 key 3 dials from it".
std::string HeldBackLine(const TTableRegistry& tables, int slot, const std::vector<TKeyPosition>& keys) {
    std::vector<std::string> names;
    for (const TKeyPosition& p : keys) names.push_back(KeyName(tables, p.Slot, p.Key));
    return "dial string " + std::to_string(slot) + " left as the PBX holds it: " + NamedList(names) +
           (keys.size() == 1 ? " dials" : " dial") + " from it, and the file gives " +
           (keys.size() == 1 ? "that key" : "those keys") + " another number or function (restore the keys with it)";
}

// The blocks go in first, because AdoptCounts works on the table as it then stands.
void Install(TRestoreTable& t) {
    t.Table->Blocks = t.Target;
    AdoptCounts(*t.Table);
}

}  // namespace

// A file without a model is refused as well as one of another model: -1 would otherwise be
// reported as a mismatch with a model the file does not name.
TProgrammeFile TRestore::CheckFile(const std::string& path, int model) {
    TProgrammeFile file = LoadProgrammeForPbx(path, model);
    if (file.Model < 0)
        throw EProgrammeFileError(path + ": the file names no PBX model, so it cannot be checked against the PBX");
    if (file.Model != model)
        throw EProgrammeFileError(path + ": the file holds a programme of the " + PbxModelText(file.Model) +
                                  ", but the PBX is a " + PbxModelText(model) +
                                  " (--model); a programme fits only its own model");
    return file;
}

// For a plain restore the file is both what is applied and the whole programme against which the
// numbers of staying keys are judged.
TRestore::TRestore(TLiveProgramme& pbx, const TProgrammeFile& file, std::string where, std::vector<std::string> tables)
    : TRestore(pbx, file, file, std::move(where), std::move(tables)) {}

// `file` is what gets applied, `other` the complete programme it comes from. They differ when only
// some changes are checked: `file` is then a mixture, and `other` still shows what the second
// programme gives each key.
TRestore::TRestore(TLiveProgramme& pbx, const TProgrammeFile& file, const TProgrammeFile& other, std::string where,
                   std::vector<std::string> tables)
    : Pbx(pbx), Where(std::move(where)) {
    const auto all = ProgrammeTables(pbx.Registry, file.Model);
    const auto find = [&all](const std::string& name) {
        return std::find_if(all.begin(), all.end(), [&name](const TProgrammeTable& t) { return t.Name == name; });
    };
    for (const TProgrammeTable& t : all) {
        if (!Chosen(tables, t.Name)) continue;
        // Left out here so that both come last in Tables; Write relies on that order when it
        // counts the plain tables.
        if (t.Name == kKeys || t.Name == kDialStrings) continue;  // below, as one unit
        std::vector<ByteString> target = BlocksOf(t, file);
        // A table that already equals the file is not listed, so it is neither sent nor read back.
        // The blocks held now are kept beside the target, because the write needs both.
        if (target != t.Table->Blocks) Tables.push_back({t.Name, t.Table, t.Table->Blocks, std::move(target), {}});
    }
    const bool keysChosen = Chosen(tables, kKeys), stringsChosen = Chosen(tables, kDialStrings);
    if (keysChosen || stringsChosen) {
        const TProgrammeTable& keys = *find(kKeys);
        const TProgrammeTable& strings = *find(kDialStrings);
        // The dial strings are handled as a single block, the one at index 0.
        UnitBefore = {keys.Table->Blocks, strings.Table->Blocks.at(0)};
        const TKeysState fromFile = {BlocksOf(keys, file), BlocksOf(strings, file).at(0)};
        const TKeysState whole = {BlocksOf(keys, other), BlocksOf(strings, other).at(0)};
        // Starting from what the PBX holds, a part that was not chosen keeps its state. With keys
        // alone chosen, the strings are still worked out from the file's, since restored keys may
        // dial from slots whose numbers must come along.
        TKeysState target = UnitBefore;
        if (keysChosen) target.Keys = fromFile.Keys;
        if (stringsChosen) target.Strings = fromFile.Strings;
        else target.Strings = StringsForRestoredKeys(UnitBefore, fromFile.Keys, fromFile.Strings);
        // A key that stays on the PBX keeps the number it dials, unless the file gives it that number.
        std::vector<std::pair<int, std::vector<TKeyPosition>>> kept;
        // Has to follow the choice of the keys, since target.Keys decides which keys stay. It may
        // take back string changes made just above, and the slots concerned are reported through
        // KeptBack.
        target.Strings = HoldBackStringsOfStayingKeys(UnitBefore, target.Keys, whole, target.Strings, &kept);
        for (const auto& [slot, users] : kept) KeptBack.push_back(HeldBackLine(pbx.Registry, slot, users));
        // Refused here, before anything is written, when it cannot be sent safely.
        const std::vector<TKeysWrite> plan = PlanKeysWrites(UnitBefore, target, KeyNamer(pbx.Registry));
        // Whether the plan has a write to the dial strings (true) or to the keys (false); a table
        // without one is not listed.
        const auto writes = [&plan](bool ofStrings) {
            return std::any_of(plan.begin(), plan.end(), [ofStrings](const TKeysWrite& w) { return w.Strings == ofStrings; });
        };
        // An empty plan means that neither table needs sending; Write then treats the whole list
        // as plain tables.
        KeysUnit = !plan.empty();
        if (writes(true))
            Tables.push_back({kDialStrings, strings.Table, strings.Table->Blocks, {target.Strings}, {}});
        if (writes(false)) Tables.push_back({kKeys, keys.Table, keys.Table->Blocks, target.Keys, {}});
    }
    if (Tables.empty()) return;
    // The changes in the user's terms: the PBX now against the PBX restored.
    TProgrammeFile before = pbx.Capture();
    // A copy of the captured programme that receives the target blocks, so the two differ only
    // where this restore changes something. A block entry with index 2 takes Target's third block.
    TProgrammeFile after = before;
    for (const TRestoreTable& t : Tables)
        for (const TTableBlock& b : find(t.Name)->Blocks) after.Blocks[b.Id] = t.Target.at(static_cast<std::size_t>(b.Index));
    // The changes are matched to their tables by name, and tables outside this restore are passed
    // over.
    for (TTableChanges& changes : DiffProgrammeTables(std::move(before), "the PBX", std::move(after), Where))
        for (TRestoreTable& t : Tables)
            if (t.Name == changes.Name) t.Changes = std::move(changes.Lines);
}

// Target() has only the checked changes applied and To() is the complete second programme. The
// empty list chooses all tables, and those without a checked change drop out as equal.
TRestore::TRestore(TLiveProgramme& pbx, const TProgrammeDifferences& differences)
    : TRestore(pbx, differences.Target(), differences.To(), differences.WhereTo(), {}) {}

std::vector<TRestoreOutcome> TRestore::Write(const TJobHooks& hooks) {
    std::vector<TRestoreOutcome> outcomes(Tables.size());
    // Named in advance, so that a table which a stop or an earlier failure leaves unreached can
    // still be reported by name.
    for (std::size_t i = 0; i < Tables.size(); ++i) outcomes[i].Write.Table = Tables[i].Name;
    TQuietDisplay quiet;
    TProgressTracker tracker(&Pbx.Comm, hooks.Display != nullptr ? hooks.Display : &quiet);
    const auto stopAsked = [&hooks] { return hooks.StopRequested && hooks.StopRequested(); };
    // Gives the position in Tables, which is also the position in outcomes; Tables.size() means
    // not found.
    const auto index = [this](const TPbxBaseData* table) {
        for (std::size_t i = 0; i < Tables.size(); ++i)
            if (Tables[i].Table == table) return i;
        return Tables.size();
    };
    // One write with its progress line; whether the PBX took it as it should.
    // A PBX that stored a table without acknowledging it properly is not
    // trusted with the next one: the restore stops there.
    const auto write = [&](TRestoreTable& t) {
        tracker.AddStep("Send " + t.Name + "..", std::numeric_limits<int>::max(), piBusy);
        TTableOutcome outcome = WriteTable(*t.Table, t.Name, t.Held, &tracker);
        // WriteTable gets the tracker too, so the last line may already be finished or be another
        // one; only a line still busy is closed here.
        if (tracker.Lines().back().Image == piBusy) tracker.FinishStep(outcome.State == TTableState::Stored);
        outcomes[index(t.Table)].Write = std::move(outcome);
        // Returns the acknowledgement and not the state: a table can be Stored without a proper
        // acknowledgement, and the sending must stop then as well.
        return outcomes[index(t.Table)].Write.Acknowledged;
    };
    {
        // Lives only for the sending: it goes at the end of this block, before the read-back,
        // which asks for a stop by itself between tables.
        const TStopAtRequests stop(Pbx.Comm, hooks.StopRequested);
        // The unit's tables stand last, so this count is also the index where the plain ones end.
        // With three plain tables, dial strings and keys it is 3, and the loop covers 0 to 2.
        const std::size_t plain = KeysUnit ? static_cast<std::size_t>(std::count_if(Tables.begin(), Tables.end(), [](const TRestoreTable& t) {
                                                return t.Name != kKeys && t.Name != kDialStrings;
                                            }))
                                           : Tables.size();
        bool trusted = true;
        for (std::size_t i = 0; i < plain && trusted && !stopAsked(); ++i) {
            Install(Tables[i]);
            trusted = write(Tables[i]);
        }
        if (KeysUnit && trusted && !stopAsked()) {
            TTableRegistry& r = Pbx.Registry;
            for (TRestoreTable& t : Tables)
                if (t.Name == kKeys || t.Name == kDialStrings) Install(t);
            // Both targets must be installed before this call, which gets the registry's tables as
            // the goal and UnitBefore as the state to start from. It may write a table more than
            // once, by way of interim contents.
            UnitSent = SendKeysUnit(r, UnitBefore, [&](std::string_view, TPbxBaseData& table, const std::vector<ByteString>& held) {
                TRestoreTable& t = Tables[index(&table)];
                // Each write is checked against what it sent, not the table's last target.
                const std::vector<ByteString> target = t.Target, wasHeld = t.Held;
                // Swapped in for this one write and put back after it, since the read-back at the
                // end compares with the final target. The outcome is overwritten each time, so the
                // last write of a table is the one that counts.
                t.Target = table.Blocks;
                t.Held = held;
                write(t);
                t.Target = target;
                t.Held = wasHeld;
                return outcomes[index(&table)].Write;
            }, [&](const TTableOutcome& o) { return !o.Acknowledged; });
            for (std::size_t i = 0; i < Tables.size(); ++i) {
                const bool strings = Tables[i].Name == kDialStrings;
                // Stored here may refer to an interim write. If the unit ended before the table's
                // final contents went out, the table is marked so that it does not pass as
                // restored.
                if ((Tables[i].Name == kKeys || strings) && outcomes[i].Write.State == TTableState::Stored &&
                    !UnitSent->TableComplete(strings))
                    outcomes[i].Interim = true;
            }
        }
    }
    // What counts is what the PBX holds now: every acknowledged table is read back.
    for (std::size_t i = 0; i < Tables.size(); ++i) {
        TRestoreOutcome& o = outcomes[i];
        // Also a write whose acknowledgement went wrong but that read back whole.
        if (o.Write.State != TTableState::Stored || o.Interim) continue;
        if (stopAsked()) {
            // Goes on instead of leaving the loop, so each further table that was stored is marked
            // Skipped too.
            o.Check = TRestoreCheck::Skipped;
            continue;
        }
        TRestoreTable& t = Tables[i];
        tracker.AddStep("Check " + t.Name + "..", 1, piBusy);
        // Replaces the table's blocks with what the PBX returns, so the comparison below is with
        // the PBX and not with what was installed.
        const bool read = t.Table->ReadFromPBX();
        if (tracker.Lines().back().Image == piBusy) tracker.FinishStep(read);
        // After a failed read the remaining tables are not tried; their Check stays at its initial
        // value.
        if (!read) break;
        o.Check = t.Table->Blocks == t.Target ? TRestoreCheck::Equal : TRestoreCheck::Different;
    }
    return outcomes;
}

std::string RestoreOutcomeText(const TRestoreOutcome& o, const std::string& howToCheck) {
    const std::string& name = o.Write.Table;
    // A cancelled table that was not sent goes on to OutcomeText at the end, which words it from
    // the write itself.
    if (o.Write.State == TTableState::NotSent && !o.Write.Cancelled) return name + ": not sent";
    // Must come before the Stored case: an interim table is Stored as well and would otherwise get
    // the wording of a check that was not made.
    if (o.Interim)
        return name + ": not restored: only its first writes went, those that keep every key's number (see below)";
    if (o.Write.State == TTableState::Stored) {
        // A PBX that stored the table but did not say so properly is named for it.
        const std::string trouble = o.Write.Acknowledged ? "" : " (" + WriteTrouble(o.Write) + ", but it reads back equal)";
        switch (o.Check) {
            case TRestoreCheck::Equal: return name + ": restored" + trouble;
            case TRestoreCheck::Different: return name + ": written, but reads back different";
            case TRestoreCheck::NotChecked: return name + ": written, but reading it back failed: not checked";
            case TRestoreCheck::Skipped: return name + ": written and acknowledged by the PBX; not read back (stopped by the user)";
        }
    }
    return OutcomeText(o.Write, howToCheck);
}

std::vector<std::string> TRestore::KeysLines() const {
    // Empty until Write has sent the keys unit, so also for a restore without one.
    if (!UnitSent) return {};
    return KeysUnitLines(*UnitSent, Pbx.Registry, "the restore", "the file's");
}

std::string RestorePlanLine(const TRestoreTable& table) {
    const std::size_t n = table.Changes.size();
    return table.Name + ": " + std::to_string(n) + (n == 1 ? " change" : " changes");
}

bool RestoreComplete(const std::vector<TRestoreOutcome>& outcomes) {
    // True for an empty list too, as nothing is then left unrestored.
    return std::all_of(outcomes.begin(), outcomes.end(), [](const TRestoreOutcome& o) { return o.Restored(); });
}

std::string RestoreSummary(const std::vector<TRestoreOutcome>& outcomes, const std::string& where) {
    std::string restored, missing;
    std::size_t count = 0;
    for (const TRestoreOutcome& outcome : outcomes) {
        // Each name joins one of two lists. With three tables of which one failed, count is 2 and
        // the text becomes "Restore incomplete: 2 of 3 table(s) restored".
        std::string& list = outcome.Restored() ? restored : missing;
        list += (list.empty() ? "" : ", ") + outcome.Write.Table;
        count += outcome.Restored();
    }
    if (missing.empty())
        return "Restored " + std::to_string(count) + " table(s) from " + where + " (" + restored + "); each reads back equal.";
    return "Restore incomplete: " + std::to_string(count) + " of " + std::to_string(outcomes.size()) + " table(s) restored" +
           (restored.empty() ? "" : " (" + restored + ")") + "; not restored: " + missing + ".";
}

TSendState RestoreState(const std::vector<TRestoreOutcome>& outcomes) {
    std::vector<TTableOutcome> writes;
    for (const TRestoreOutcome& o : outcomes) {
        // Works on a copy, so lowering Stored to Partly affects the overall state but not the
        // outcomes that the caller goes on to print.
        TTableOutcome w = o.Write;
        // Stored but read back different: the PBX holds neither.
        if (w.State == TTableState::Stored && (o.Check == TRestoreCheck::Different || o.Interim))
            w.State = TTableState::Partly;
        writes.push_back(std::move(w));
    }
    return OverallState(writes);
}

}  // namespace pbx
