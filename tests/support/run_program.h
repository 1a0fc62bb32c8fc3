#pragma once
// Runs a program of this tree to its end with its output captured, e.g.
// pbxctl against a simulated PBX.
#include <string>
#include <vector>

namespace pbx::test {

struct ProgramResult {
    int ExitCode = -1;  // -1 when it did not exit normally (signal, time-out)
    std::string Out;
    std::string Err;
    bool TimedOut = false;
};

// Runs path with the arguments (standard input /dev/null), captures standard
// output and error, and waits for its end; after timeoutMs it is killed.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args, int timeoutMs = 20000);

// A program built in this tree: build/tools/NAME/NAME, or build/tools/NAME
// for a program without a build file of its own.
std::string ProgramPath(const std::string& name);

}  // namespace pbx::test
