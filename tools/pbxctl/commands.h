#pragma once
// The commands of pbxctl. Each runs on a logged-in session and returns the
// exit status.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "session.h"

namespace pbxctl {

using CommandFn = std::function<int(Session&)>;

// An argument the PBX's own tables refuse, such as an extension it does not
// have, for a command that writes nothing: a usage error (exit 2), said
// without the hint of the whole help.
class ArgumentRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every command by name; commands register themselves from their own files.
std::map<std::string, CommandFn>& Commands();

struct RegisterCommand {
    RegisterCommand(const std::string& name, CommandFn fn) { Commands()[name] = std::move(fn); }
};

// Work a command does before the password is asked and the PBX connected: a
// command that needs no PBX in the form given (diff of two files) runs here
// whole, one that can refuse its arguments early (restore of a damaged file)
// checks them here. Returns the exit status when the command is done, nothing
// when it goes on to its connected part.
using BeforeLoginFn = std::function<std::optional<int>(const CliOptions&)>;

inline std::map<std::string, BeforeLoginFn>& BeforeLoginSteps() {
    static std::map<std::string, BeforeLoginFn> steps;
    return steps;
}

struct RegisterBeforeLogin {
    RegisterBeforeLogin(const std::string& name, BeforeLoginFn fn) { BeforeLoginSteps()[name] = std::move(fn); }
};

inline std::optional<int> RunBeforeLogin(const CliOptions& options) {
    auto step = BeforeLoginSteps().find(options.Command);
    if (step == BeforeLoginSteps().end()) return std::nullopt;
    return step->second(options);
}

}  // namespace pbxctl
