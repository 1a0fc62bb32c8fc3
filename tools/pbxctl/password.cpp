#include "password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace pbxctl {

namespace {

std::string StripLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Asks on the controlling terminal with echo off; restores the terminal after.
bool PromptOnTerminal(std::string& password) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios old{};
    bool haveTermios = ::tcgetattr(fd, &old) == 0;
    if (haveTermios) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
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
    password = StripLineEnd(line);
    return true;
}

}  // namespace

std::string ObtainPassword(const CliOptions& options) {
    if (!options.PasswordFile.empty()) {
        std::ifstream in(options.PasswordFile);
        if (!in) throw UsageError("cannot read the password file " + options.PasswordFile);
        std::string line;
        std::getline(in, line);
        return StripLineEnd(line);
    }
    if (const char* env = std::getenv("PBX_PASSWORD")) return env;
    std::string password;
    if (PromptOnTerminal(password)) return password;
    throw UsageError("no password: use --password-file FILE or set PBX_PASSWORD");
}

}  // namespace pbxctl
