/*
 * Spawns a program with its output on two pipes and collects both until they close or the deadline
 * passes, then reaps the child. ChildEnvironment and ExecList prepare the arrays that posix_spawn
 * takes. The deadline covers the reading loop: the last waitpid has no time limit of its own.
 */
#include "support/run_program.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "support/paths.h"

extern char** environ;

namespace pbx::test {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll takes a negative time-out as waiting without limit.
int Remaining(Clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

}  // namespace

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        // The name keeps its '=', so an env entry "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATH_INFO=1" alone. An entry without '=' is passed on as it is.
        const std::string name = entry.substr(0, eq == std::string::npos ? entry.size() : eq + 1);
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || (eq != std::string::npos && mine.rfind(name, 0) == 0);
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), env.begin(), env.end());
    return out;
}

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged until the spawn is done.
std::vector<char*> ExecList(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args, int timeoutMs,
                         const std::vector<std::string>& env, const std::string& inputPath) {
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child, except for the copies that dup2 puts on
    // descriptors 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argStrings{path};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = ChildEnvironment(env);
    std::vector<char*> argv = ExecList(argStrings), envp = ExecList(envStrings);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the pipes would never report their end.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("cannot start " + path);
    }

    ProgramResult result;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.Out, &result.Err};
    int open = 2;
    // Both pipes are served in one loop, so a child that fills one of them is not blocked while
    // the other is read.
    while (open > 0) {
        int n = poll(fds, 2, Remaining(deadline));
        if (n == 0) {
            result.TimedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // A signal can interrupt poll; the next round waits only for the time left.
        if (n < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                // poll skips a negative descriptor, so the pipe that ended is left out while the
                // other goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Reaps the killed child as well, so no zombie is left.
    waitpid(pid, &status, 0);
    result.ExitCode = !result.TimedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ProgramPath(const std::string& name) {
    std::string own = ToolPath(name);
    return access(own.c_str(), X_OK) == 0 ? own : BinaryDir() + "/tools/" + name;
}

}  // namespace pbx::test
