/*
 * Starts a child whose output goes to two files in a private temporary folder, which can be read
 * at any time without draining a pipe. WaitForOutput and Wait both poll the child with waitpid.
 * Whichever sees the end first sets Ended and keeps Status, since a child can be reaped only once.
 * The destructor kills a child still running and removes the folder.
 */
#include "support/spawned_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/file_text.h"
#include "support/run_program.h"

namespace pbx::test {

SpawnedProcess::SpawnedProcess(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& env, const std::string& inputPath) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/spawned_XXXXXX";
    if (!::mkdtemp(dir)) {
        Why = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    Dir = dir;
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = ChildEnvironment(env);
    std::vector<char*> argv = ExecList(argStrings), envp = ExecList(envStrings);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string out = Dir + "/stdout", err = Dir + "/stderr";
    ::posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY | O_NOCTTY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno. Pid then stays -1, which
    // makes Started() false, and the destructor still removes the folder.
    if (rc != 0) {
        Why = "cannot start " + program + ": " + std::strerror(rc);
        return;
    }
    Pid = pid;
}

SpawnedProcess::~SpawnedProcess() {
    // Killing and then reaping is for a child not yet waited for; after that its pid may belong to
    // another process.
    if (Pid > 0 && !Ended) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
    }
    if (!Dir.empty()) {
        ::unlink((Dir + "/stdout").c_str());
        ::unlink((Dir + "/stderr").c_str());
        ::rmdir(Dir.c_str());
    }
}

bool SpawnedProcess::WaitForOutput(const std::string& text, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Output().find(text) != std::string::npos) return true;
        // Status is kept here for a later Wait, which then skips its loop.
        if (!Ended && Pid > 0 && ::waitpid(Pid, &Status, WNOHANG) == Pid) Ended = true;
        // The child may have written the text after the check above and then ended, so the output
        // is read once more.
        if (Ended) return Output().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string SpawnedProcess::Output() const { return Dir.empty() ? "" : FileBytes(Dir + "/stdout"); }
std::string SpawnedProcess::Errors() const { return Dir.empty() ? "" : FileBytes(Dir + "/stderr"); }

void SpawnedProcess::Signal(int signal) {
    // The Ended test keeps the signal from reaching a stranger that was given the same pid.
    if (Pid > 0 && !Ended) ::kill(Pid, signal);
}

int SpawnedProcess::Wait(int timeoutMs) {
    if (Pid <= 0) return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Ended) {
        pid_t r = ::waitpid(Pid, &Status, WNOHANG);
        if (r == Pid) {
            Ended = true;
            break;
        }
        // Even a child that ends from this SIGKILL gives -1, not 137, so callers can tell a
        // time-out from a signal.
        if (std::chrono::steady_clock::now() > end) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, &Status, 0);
            Ended = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by SIGTERM (15) gives 143.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

}  // namespace pbx::test
