#pragma once
// Putting a programme file back on the PBX it was read from: the file checked
// before any PBX is reached, the tables that differ planned with their
// changes in the user's terms, written in an order that cannot lose a key's
// number, each read back, and per table what the PBX holds afterwards.
//
// A key of the "One touch" or "ISDN service" kind keeps its number in a dial
// string slot: the keys and the dial strings are written as one unit
// (programme/keys_unit.h), in an order in which no key ever dials a number
// other than its own before the restore or the file's. Restoring the keys
// restores the slots the file's keys use, also when the dial strings table
// was not chosen, and empties those only the keys replaced used; restoring
// the dial strings alone leaves the slots that keys staying on the PBX dial from.
#include <optional>
#include <string>
#include <vector>

#include "programme/keys_unit.h"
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
    // Of the keys and dial strings: its first writes were stored, the
    // restore stopped before its last one.
    bool Interim = false;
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
    // Throws EKeysPlanRefused when the keys cannot be written without one
    // dialling another number for a while.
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

    // The dial strings left as the PBX holds them because keys staying on it
    // dial from them, a line each ("dial string 4999 left as the PBX holds
    // it: extension 101 key 3 dials from it").
    const std::vector<std::string>& HeldBack() const { return KeptBack; }

    // After a Write of the keys or dial strings that did not complete: which
    // keys now dial another number, and which neither their own nor the
    // file's (KeysUnitLines). Empty otherwise.
    std::vector<std::string> KeysLines() const;

private:
    TRestore(TLiveProgramme& pbx, const TProgrammeFile& target, const TProgrammeFile& other, std::string where,
             std::vector<std::string> tables);

    TLiveProgramme& Pbx;
    std::string Where;
    std::vector<TRestoreTable> Tables;
    bool KeysUnit = false;  // the keys with their dial strings are written, last
    TKeysState UnitBefore;  // what the PBX held of them
    std::vector<std::string> KeptBack;
    std::optional<TKeysUnitSend> UnitSent;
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
