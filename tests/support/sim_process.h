#pragma once
// Runs the pbxsim program for a test: starts it listening on a free loopback
// port, waits for its "listening on" line, and stops it with SIGTERM.
#include <memory>
#include <string>
#include <vector>

#include "support/spawned_process.h"

namespace pbx::test {

class TSimProcess {
public:
    // Extra command-line arguments after "--lan 127.0.0.1:0".
    explicit TSimProcess(std::vector<std::string> args = {});
    ~TSimProcess();
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    // Starts the program and waits (up to 10 s) until it listens. False with
    // the reason in Error() when it did not come up.
    bool Start();
    // SIGTERM, then waits up to 10 s (SIGKILL after that); the exit status
    // (the exit code, or 128 + signal), or -1 when it was not running or had
    // to be killed.
    int Stop();
    // SIGSTOP / SIGCONT: the PBX goes silent with its connection open, and
    // answers again (a paused program is resumed before it is stopped).
    void Pause();
    void Resume();

    int Port() const { return ListenPort; }
    const std::string& Error() const { return Why; }
    // What the program wrote on standard error so far (of the last run).
    std::string Log() const;

private:
    std::vector<std::string> Args;
    std::unique_ptr<SpawnedProcess> Process;
    bool Running = false;
    bool Paused = false;
    int ListenPort = 0;
    std::string Why;
};

}  // namespace pbx::test
