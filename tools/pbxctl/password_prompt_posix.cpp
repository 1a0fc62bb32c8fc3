/*
 * Prompts on the controlling terminal itself, so it works while standard input and output are
 * redirected. It switches echo off, reads one line byte by byte and then restores the saved
 * settings.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "password.h"

namespace pbxctl {

// Asks on the controlling terminal with echo off; restores the terminal after.
bool PromptOnTerminal(std::string& password) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios old{};
    bool haveTermios = ::tcgetattr(fd, &old) == 0;
    if (haveTermios) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still shows the Enter in line mode, so later output starts on a new line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    const char prompt[] = "PBX password: ";
    [[maybe_unused]] auto w = ::write(fd, prompt, sizeof prompt - 1);
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    if (haveTermios) ::tcsetattr(fd, TCSAFLUSH, &old);
    ::close(fd);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    password = line;
    return true;
}

}  // namespace pbxctl
