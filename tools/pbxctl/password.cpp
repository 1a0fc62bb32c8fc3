#include "password.h"

#include <cstdlib>
#include <fstream>

#include "platform/file_ops.h"

namespace pbxctl {

namespace {

std::string StripLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

std::string ObtainPassword(const CliOptions& options) {
    if (!options.PasswordFile.empty()) {
        std::ifstream in(pbx::Utf8Path(options.PasswordFile));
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
