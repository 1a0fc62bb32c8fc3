/*
 * Runs pbxsim as a SpawnedProcess and takes the port the system chose from its first output line.
 * Start ends an earlier run first, so an object can be started again. Running and Paused decide
 * which signals may be sent.
 */
#include "support/sim_process.h"

#include <signal.h>

#include <cstdlib>

#include "support/paths.h"

namespace pbx::test {

TSimProcess::TSimProcess(std::vector<std::string> args) : Args(std::move(args)) {}

TSimProcess::~TSimProcess() { Stop(); }

bool TSimProcess::Start() {
    Stop();
    std::vector<std::string> args = {"--lan", "127.0.0.1:0"};
    args.insert(args.end(), Args.begin(), Args.end());
    Process = std::make_unique<SpawnedProcess>(ToolPath("pbxsim"), args);
    if (!Process->Started()) {
        Why = Process->Error();
        return false;
    }
    Running = true;
    // The first line on standard output tells the port.
    Process->WaitForOutput("\n", 10000);
    const std::string line = Process->Output();
    const std::string prefix = "pbxsim: listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        // The log is taken into the reason before Stop ends the program.
        Why = "pbxsim did not start: \"" + line + "\" " + Log();
        Stop();
        return false;
    }
    // atoi stops at the line's end, so "...127.0.0.1:40123\n" gives 40123.
    ListenPort = std::atoi(line.c_str() + prefix.size());
    return ListenPort > 0;
}

int TSimProcess::Stop() {
    if (!Running) return -1;
    Running = false;
    // A stopped process acts on SIGTERM only once it continues.
    Resume();
    Process->Signal(SIGTERM);
    return Process->Wait(10000);
}

void TSimProcess::Pause() {
    if (!Running || Paused) return;
    Process->Signal(SIGSTOP);
    Paused = true;
}

void TSimProcess::Resume() {
    if (!Paused) return;
    Process->Signal(SIGCONT);
    Paused = false;
}

std::string TSimProcess::Log() const { return Process ? Process->Errors() : ""; }

}  // namespace pbx::test
