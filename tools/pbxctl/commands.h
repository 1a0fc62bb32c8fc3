#pragma once
// The commands of pbxctl. Each runs on a logged-in session and returns the
// exit status.
#include <functional>
#include <map>
#include <string>

#include "session.h"

namespace pbxctl {

using CommandFn = std::function<int(Session&)>;

// Every command by name; commands register themselves from their own files.
std::map<std::string, CommandFn>& Commands();

struct RegisterCommand {
    RegisterCommand(const std::string& name, CommandFn fn) { Commands()[name] = std::move(fn); }
};

}  // namespace pbxctl
