// AskYesNo (ask_user.h) on POSIX: the terminal is watched with poll, so that
// a stop asked by a signal ends the question instead of waiting for a line.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "ask_user.h"
#include "interrupt.h"

namespace pbxctl {

TAnswer AskYesNo(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    for (;;) {
        if (StopRequested()) return TAnswer::Stopped;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 100) > 0) break;  // a line (or the end of the input) is there
    }
    std::string answer;
    std::getline(std::cin, answer);
    if (StopRequested()) return TAnswer::Stopped;
    return answer == "y" || answer == "Y" || answer == "yes" ? TAnswer::Yes : TAnswer::No;
}

}  // namespace pbxctl
