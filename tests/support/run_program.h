#pragma once
// Runs a program of this tree (or a peer such as python3 or node) to its end
// with its output captured, e.g. pbxctl against a simulated PBX.
#include <string>
#include <vector>

namespace pbx::test {

struct ProgramResult {
    int ExitCode = -1;  // -1 when it did not exit normally (signal, time-out)
    std::string Out;
    std::string Err;
    bool TimedOut = false;
    // Standard output, then standard error.
    std::string All() const { return Out + Err; }
};

// Runs path with the arguments (standard input from inputPath), captures
// standard output and error, and waits for its end; after timeoutMs it is
// killed. The env entries ("NAME=value") replace or add to the test's own
// environment. Throws std::runtime_error when the program cannot be started.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args, int timeoutMs = 20000,
                         const std::vector<std::string>& env = {}, const std::string& inputPath = "/dev/null");

// A program built in this tree: build/tools/NAME/NAME, or build/tools/NAME
// for a program without a build file of its own.
std::string ProgramPath(const std::string& name);

// The environment for a child: this process's own, with the env entries
// ("NAME=value") replacing the variables of the same name or added.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env);
// Pointers to the strings and a null pointer after them, as exec takes them.
std::vector<char*> ExecList(std::vector<std::string>& strings);

}  // namespace pbx::test
