/*
 * Looks for the password in a fixed order: the named file, then the environment variable, then the
 * terminal prompt. A named file that cannot serve throws at once instead of falling through to the
 * next source, so a wrong path is never hidden by a variable that happens to be set.
 */
#include "password.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/file_ops.h"

namespace pbxctl {

namespace {

// std::getline takes off only the line feed, so a file with CR LF ends would leave "1234\r"; this
// makes it "1234".
std::string StripLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

std::string ObtainPassword(const CliOptions& options) {
    if (!options.PasswordFile.empty()) {
        const std::string& file = options.PasswordFile;
        std::error_code ec;
        // POSIX lets a folder be opened for reading and fails only at the read, so it is told
        // apart first.
        if (std::filesystem::is_directory(pbx::Utf8Path(file), ec))
            throw PasswordFileUnusable("the password file " + file + " is a folder; give the file that holds the password");
        std::ifstream in(pbx::Utf8Path(file));
        if (!in)
            throw PasswordFileUnusable("cannot read the password file " + file + ": " + pbx::SystemErrorText(errno));
        std::string line;
        std::getline(in, line);
        if (in.bad()) throw PasswordFileUnusable("cannot read the password file " + file + ": " + pbx::SystemErrorText(errno));
        line = StripLineEnd(line);
        if (line.empty())
            throw PasswordFileUnusable("the password file " + file +
                                       " is empty (its first line is the password); nothing was sent to the PBX");
        return line;
    }
    if (const char* env = std::getenv("PBX_PASSWORD")) return env;
    std::string password;
    if (PromptOnTerminal(password)) return password;
    throw UsageError("no password: use --password-file FILE or set PBX_PASSWORD");
}

}  // namespace pbxctl
