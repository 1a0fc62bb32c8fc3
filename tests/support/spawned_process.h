#pragma once
// A program of this tree run as a child process, for tests that talk to it as
// a real peer: its standard output and error go to files the test can read
// while it runs. The child is killed when the object goes away.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace pbx::test {

class SpawnedProcess {
public:
    // Starts program with args; env entries ("NAME=value") are added to the
    // test's own environment. Fails the test (ADD_FAILURE) when it cannot start.
    SpawnedProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {});
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool Started() const { return Pid > 0; }
    // Waits until standard output holds text (true) or timeoutMs passed or the child ended.
    bool WaitForOutput(const std::string& text, int timeoutMs);
    std::string Output() const;
    std::string Errors() const;
    // Sends a signal (SIGTERM by default) to the child.
    void Signal(int signal);
    // Waits for the child to end; its exit status, or -1 when it did not end
    // within timeoutMs (it is then killed) or ended by a signal.
    int Wait(int timeoutMs);

private:
    pid_t Pid = -1;
    bool Ended = false;
    int Status = -1;
    std::string Dir;
};

// Runs a program to its end: (exit status, standard output + standard error).
std::pair<int, std::string> RunProgram(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env = {}, int timeoutMs = 60000);

}  // namespace pbx::test
