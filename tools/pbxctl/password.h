#pragma once
#include <stdexcept>
#include <string>

#include "cli_options.h"

namespace pbxctl {

// A password file that cannot be read or holds no password (exit 3): said
// before the link opens, never sent as an empty password.
class PasswordFileUnusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The PBX password: from --password-file, else PBX_PASSWORD, else asked on the
// terminal without echo. Never from a plain argument. Throws UsageError when
// there is no way to get it, PasswordFileUnusable for a file without one.
std::string ObtainPassword(const CliOptions& options);

// Asks "PBX password: " on the terminal (on Windows the console) with echo off
// and restores it after; false when the program has none.
// password_prompt_posix.cpp and password_prompt_win32.cpp.
bool PromptOnTerminal(std::string& password);

}  // namespace pbxctl
