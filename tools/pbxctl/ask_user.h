#pragma once
// A yes/no question on the terminal that Ctrl-C (or SIGHUP, SIGTERM) answers
// too: the user who stops the program at the question has written nothing.
#include <string>

namespace pbxctl {

enum class TAnswer { Yes, No, Stopped };

// Asks on standard error, reads one line from standard input (a terminal):
// "y", "Y" or "yes" is Yes; anything else, or the end of the input, is No.
// ask_user_posix.cpp and ask_user_win32.cpp.
TAnswer AskYesNo(const std::string& question);

}  // namespace pbxctl
