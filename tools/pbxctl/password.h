#pragma once
#include <string>

#include "cli_options.h"

namespace pbxctl {

// The PBX password: from --password-file, else PBX_PASSWORD, else asked on the
// terminal without echo. Never from a plain argument. Throws UsageError when
// there is no way to get it.
std::string ObtainPassword(const CliOptions& options);

// Asks "PBX password: " on the terminal (on Windows the console) with echo off
// and restores it after; false when the program has none.
// password_prompt_posix.cpp and password_prompt_win32.cpp.
bool PromptOnTerminal(std::string& password);

}  // namespace pbxctl
