#pragma once
// The seven PBX tables of a session, read through the read-all list.
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/Read_all.h"
#include "cli_progress.h"
#include "session.h"
#include "tables/table_registry.h"
#include "views/progress_tracker.h"

namespace pbxctl {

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

private:
    CliProgress Progress;
    pbx::TProgressTracker Tracker;
};

}  // namespace pbxctl
