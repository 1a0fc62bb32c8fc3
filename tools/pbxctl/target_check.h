#pragma once
// Files a command will write (backup FILE, export ... FILE, read-all --save
// FILE), checked before the login: a target that cannot be written is
// refused at once instead of after minutes of reading over a serial line.
#include <optional>
#include <string>

namespace pbxctl {

// Why the file cannot be written at path, or nothing when it can. An
// existing file is left as it is: the check creates a file of its own beside
// it and removes it again.
std::optional<std::string> TargetProblem(const std::string& path);

// TargetProblem said on standard error: the exit status (3) when the target
// cannot be written, nothing when it can.
std::optional<int> RefuseUnwritableTarget(const std::string& path);

}  // namespace pbxctl
