#pragma once
// Putting a programme file back on the PBX it was read from: the file checked
// before any PBX is reached, the tables that differ planned with their
// changes in the user's terms, written in an order that cannot lose a key's
// number, each read back, and per table what the PBX holds afterwards.
//
// A key of the "One touch" or "ISDN service" kind keeps its number in a dial
// string slot: restoring the keys restores the slots the file's keys use,
// also when the dial strings table was not chosen.
#include <string>
#include <vector>

#include "programme/live_programme.h"
#include "programme/programme_file.h"
#include "programme/write_outcome.h"

namespace pbx {

class TPbxBaseData;
class TProgrammeDifferences;

// One table a restore writes.
struct TRestoreTable {
    std::string Name;              // "Extensions"
    TPbxBaseData* Table = nullptr;
    std::vector<ByteString> Held;    // its blocks as the PBX holds them
    std::vector<ByteString> Target;  // its blocks as the PBX is to hold them
    std::vector<std::string> Changes;  // what changes, in the user's terms
};

// Skipped: the user asked to stop before the table was read back.
enum class TRestoreCheck { NotChecked, Equal, Different, Skipped };

struct TRestoreOutcome {
    TTableOutcome Write;
    TRestoreCheck Check = TRestoreCheck::NotChecked;
    // Written and read back equal to the file.
    bool Restored() const { return Check == TRestoreCheck::Equal; }
};

class TRestore {
public:
    // Loads the file and checks what can be checked before the login: it
    // names the model the PBX is said to be, holds every block of that model's
    // tables, each of the length the model gives it. Throws EProgrammeFileError.
    static TProgrammeFile CheckFile(const std::string& path, int model);

    // After pbx.Read: plans the tables named (ProgrammeTableNames(); all when
    // empty) that differ from the file. `where` names the file in messages.
    TRestore(TLiveProgramme& pbx, const TProgrammeFile& file, std::string where, std::vector<std::string> tables);

    // After pbx.Read, with the differences between the PBX as read (their
    // first side) and a programme: plans the checked changes only, the rest
    // of every table as the PBX holds it. The differences name the programme.
    TRestore(TLiveProgramme& pbx, const TProgrammeDifferences& differences);

    // The tables to write, in the order they go; empty when the PBX holds the file.
    const std::vector<TRestoreTable>& Plan() const { return Tables; }

    // Writes the plan: one progress line per write; a write the PBX did not
    // acknowledge properly (even one that read back whole) or a stop ends the
    // writing (the PBX is not trusted with the next); every table stored is
    // read back and compared. One outcome per planned table.
    std::vector<TRestoreOutcome> Write(const TJobHooks& hooks);

private:
    TLiveProgramme& Pbx;
    std::string Where;
    std::vector<TRestoreTable> Tables;
    bool KeysUnit = false;  // the last tables are the keys with their dial strings
};

// "Extensions: restored", "Speed dials: not sent", or what the PBX holds.
std::string RestoreOutcomeText(const TRestoreOutcome& outcome, const std::string& howToCheck);

// "Extensions: 3 changes", a line of the plan.
std::string RestorePlanLine(const TRestoreTable& table);

// The last line of a restore from `where`: "Restored 2 table(s) from F
// (Extensions, Speed dials); each reads back equal." or "Restore incomplete:
// 1 of 2 table(s) restored (Extensions); not restored: Speed dials."
std::string RestoreSummary(const std::vector<TRestoreOutcome>& outcomes, const std::string& where);
// Every table of the restore reads back equal.
bool RestoreComplete(const std::vector<TRestoreOutcome>& outcomes);

// The state of the PBX after a restore, over its tables.
TSendState RestoreState(const std::vector<TRestoreOutcome>& outcomes);

}  // namespace pbx
