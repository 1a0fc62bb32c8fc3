#include "support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/paths.h"

extern char** environ;

namespace pbx::test {

TSimProcess::TSimProcess(std::vector<std::string> args) : Args(std::move(args)) {
    static std::atomic<int> counter{0};
    LogPath = "/tmp/pbxsim_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".log";
}

TSimProcess::~TSimProcess() {
    Stop();
    std::remove(LogPath.c_str());
}

bool TSimProcess::Start() {
    const std::string program = ToolPath("pbxsim");
    std::vector<std::string> argv = {program, "--lan", "127.0.0.1:0"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        Why = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&Pid, program.c_str(), &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        Pid = -1;
        Why = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    // Read the first line of standard output.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);  // pbxsim prints nothing more on standard output
    const std::string prefix = "pbxsim: listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        Why = "pbxsim did not start: \"" + line + "\" " + Log();
        Stop();
        return false;
    }
    ListenPort = std::atoi(line.c_str() + prefix.size());
    return ListenPort > 0;
}

int TSimProcess::Stop() {
    if (Pid <= 0) return -1;
    ::kill(Pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(Pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string TSimProcess::Log() const {
    std::ifstream in(LogPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace pbx::test
