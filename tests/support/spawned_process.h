#pragma once
// A program run as a long-running child process, for tests that talk to it as
// a real peer: its standard output and error go to files the test can read
// while it runs. The child is killed when the object goes away. (A program
// run to its end: RunProgram in support/run_program.h.)
#include <sys/types.h>

#include <string>
#include <vector>

namespace pbx::test {

class SpawnedProcess {
public:
    // Starts program with args; env entries ("NAME=value") replace or add to
    // the test's own environment; standard input comes from inputPath (a
    // pseudo-terminal's slave for a program that asks the user). Started() is
    // false, with the reason in Error(), when it cannot start.
    SpawnedProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}, const std::string& inputPath = "/dev/null");
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool Started() const { return Pid > 0; }
    const std::string& Error() const { return Why; }
    // Waits until standard output holds text (true) or timeoutMs passed or the child ended.
    bool WaitForOutput(const std::string& text, int timeoutMs);
    std::string Output() const;
    std::string Errors() const;
    // Sends a signal to the child while it runs.
    void Signal(int signal);
    // Waits for the child to end: its exit code, or 128 + the signal that
    // ended it; -1 when it was not started or did not end within timeoutMs
    // (it is then killed).
    int Wait(int timeoutMs);

private:
    pid_t Pid = -1;
    bool Ended = false;
    int Status = -1;
    std::string Dir;
    std::string Why;
};

}  // namespace pbx::test
