#pragma once
// One programming session: the communication object set up from the options,
// connected and logged in; logs out when it ends.
#include <string>

#include "cli_options.h"
#include "protocol/CommKXTDA.h"

namespace pbxctl {

class Session {
public:
    explicit Session(const CliOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects and logs in; on failure prints why and returns the Connect code.
    int Open(const std::string& password);
    pbx::TKXTDAcomm& Comm() { return CommObject; }
    const CliOptions& Options() const { return Opts; }

private:
    CliOptions Opts;
    pbx::TKXTDAcomm CommObject;
};

// The message for a Connect result other than 0; linkError is the link's
// ErrorCode, why the communication object's LastError.
std::string ConnectFailureText(int code, const CliOptions& options, int linkError = 0, const std::string& why = "");

// After a failed command, on standard error: why the conversation with the
// PBX failed (what a failed write left on the PBX is said by the send itself).
void ReportFailure(Session& session);

}  // namespace pbxctl
