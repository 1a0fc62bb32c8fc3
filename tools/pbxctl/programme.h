#pragma once
// The seven PBX tables of a session, and the sends of the commands that
// change them, each said with what reached the PBX.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli_progress.h"
#include "exit_status.h"
#include "interrupt.h"
#include "flexbuttons/send_keys.h"
#include "programme/keys_unit.h"
#include "programme/live_programme.h"
#include "programme/write_outcome.h"
#include "session.h"
#include "tables/table_registry.h"
#include "views/import_report.h"
#include "views/progress_tracker.h"

namespace pbxctl {

// What the user is told to do when the PBX's state is unknown.
inline constexpr const char* HowToCheck =
    "check with 'pbxctl diff FILE pbx' against a backup, or 'pbxctl show', before you rely on it";

// A refusal or failure after the login; main prints the reason.
class CommandFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The exit status it ends the command with: a file or target the command
    // cannot use (the commands wrap their file errors so), unless a kind below says otherwise.
    virtual int Status() const { return ExitBadFile; }
    // Whether the conversation with the PBX is worth a word (why it failed).
    virtual bool FromThePbx() const { return false; }
};

// The user's change cannot be stored as given: nothing was sent (exit 8).
class ChangeRefused : public CommandFailed {
public:
    using CommandFailed::CommandFailed;
    int Status() const override { return ExitNothingSent; }
};

// The PBX stopped answering, or answered what cannot be used (exit 4).
class LinkFailed : public CommandFailed {
public:
    using CommandFailed::CommandFailed;
    int Status() const override { return ExitLink; }
    bool FromThePbx() const override { return true; }
};

// The PBX does not hold the tables of the model named (exit 6).
class WrongModelFound : public CommandFailed {
public:
    using CommandFailed::CommandFailed;
    int Status() const override { return ExitWrongPbx; }
};

// The user stopped the command before it changed anything (exit 130).
class CommandStopped : public CommandFailed {
public:
    CommandStopped() : CommandFailed("stopped by the user; nothing was written") {}
    int Status() const override { return ExitStopped; }
};

// The exit status for the PBX's state after a send (AllStored gives 0).
int StatusOf(pbx::TSendState state);

class Programme {
public:
    // Creates the seven tables and sets the code page of names.
    explicit Programme(Session& session);

    // Reads every table in order. With a display, one line per step as the
    // progress window shows it. Returns whether every read succeeded; throws
    // CommandStopped when the user stopped it.
    bool ReadAll(pbx::TProgressDisplay* display);
    // ReadAll quietly; throws LinkFailed naming the table that failed, or
    // WrongModelFound.
    void ReadAllOrThrow();
    // After a read that failed: WrongModelFound when the PBX does not hold
    // the model's tables (`nothing` says what was not done).
    void ThrowIfWrongModel(const std::string& nothing) const;

    pbx::TLiveProgramme Live;
    pbx::TTableRegistry& Registry;
    Session& Owner;
};

// "Send to PBX": each table's write shown as one progress line on stdout,
// and what reached the PBX said on stderr when the write was not acknowledged.
class TableSender {
public:
    explicit TableSender(Session& s);
    // Writes the table; `held` is its blocks as the PBX held them (optional).
    pbx::TTableOutcome Send(std::string_view caption, pbx::TPbxBaseData& table, const std::vector<pbx::ByteString>& held = {});

    // The flexible keys and their dial strings as one unit (SendKeysUnit), each
    // write a progress line. The originals are the blocks as read.
    void SendKeys(pbx::TTableRegistry& registry, const pbx::ByteString& originalStrings,
                  const std::vector<pbx::ByteString>& originalKeys);

    const std::vector<pbx::TTableOutcome>& Outcomes() const { return Done; }
    // Over the keys and their dial strings: what the user sees of the keys.
    pbx::TSendState KeysState() const;

private:
    CliProgress Progress;
    pbx::TProgressTracker Tracker;
    pbx::TStopAtRequests Stop;  // after Tracker: it wraps the tracker's start event
    WritingToPbx Writing;
    std::vector<pbx::TTableOutcome> Done;
    std::optional<pbx::TKeysUnitSend> KeysSent;
};

// The last line of an import: "<what>: 3 rows applied, ... ; sent." and the
// exit status that goes with it. `outcomes` are the writes made (none when
// nothing was stored into the table).
int ImportSummary(const std::string& what, const pbx::TImportReport& report, const std::vector<pbx::TTableOutcome>& outcomes,
                  pbx::TSendState state);

}  // namespace pbxctl
