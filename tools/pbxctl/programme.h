#pragma once
// The seven PBX tables of a session, read through the read-all list.
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/Read_all.h"
#include "cli_progress.h"
#include "session.h"
#include "tables/table_registry.h"
#include "flexbuttons/send_keys.h"
#include "views/import_report.h"
#include "views/progress_tracker.h"

namespace pbxctl {

// Exit statuses of the commands that send tables (beside 0 and ExitFailed).
inline constexpr int ExitSentWithRefusals = 7;  // sent, but some rows or values were refused
inline constexpr int ExitNothingSent = 8;       // nothing was sent: the PBX keeps what it held

// A refusal or failure after the login; main prints the reason.
class CommandFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Programme {
public:
    // Creates the seven tables and sets the code page of names.
    explicit Programme(Session& session);

    // Reads every table in order. With a display, one line per step as the
    // progress window shows it; a step that failed without a transfer saying
    // so is finished as failed too. Returns whether every read succeeded.
    bool ReadAll(pbx::TProgressDisplay* display);
    // ReadAll quietly; throws CommandFailed naming the table that failed.
    void ReadAllOrThrow();

    pbx::TTableRegistry Registry;
    Session& Owner;

private:
    pbx::TRAlist List;
    std::string FailedStep;
};

// "Send to PBX": each table's write shown as one progress line on stdout.
class TableSender {
public:
    explicit TableSender(Session& s);
    // Adds the step "Send <caption>" and writes the table; whether it was sent.
    bool Send(std::string_view caption, int transfers, pbx::TPbxBaseData& table);

    // The flexible keys and their dial strings (SendKeysAndDialStrings), each
    // write a progress line. The originals are the blocks as read.
    pbx::TKeysSent SendKeys(pbx::TTableRegistry& registry, const pbx::ByteString& originalStrings,
                            const std::vector<pbx::ByteString>& originalKeys);

private:
    CliProgress Progress;
    pbx::TProgressTracker Tracker;
};

// What a key send did, for the user.
std::string KeysSentText(pbx::TKeysSent sent);

// The last line of an import: "<what>: 3 rows applied, ... ; sent." and the
// exit status that goes with it (0, ExitSentWithRefusals or ExitNothingSent).
// `sent` is whether the write was made and succeeded, `tried` whether one was made.
int ImportSummary(const std::string& what, const pbx::TImportReport& report, bool tried, bool sent);

}  // namespace pbxctl
