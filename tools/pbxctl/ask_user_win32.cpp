// AskYesNo (ask_user.h) on Windows: Ctrl+C ends the console read with no
// line, and the console handler has set the stop by then.
#include <cstdio>
#include <iostream>

#include "ask_user.h"
#include "interrupt.h"

namespace pbxctl {

TAnswer AskYesNo(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    std::getline(std::cin, answer);
    if (StopRequested()) return TAnswer::Stopped;
    return answer == "y" || answer == "Y" || answer == "yes" ? TAnswer::Yes : TAnswer::No;
}

}  // namespace pbxctl
