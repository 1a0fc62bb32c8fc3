// pbxctl: the command line of pbxprog: scripted reads, exports and imports.
#include <cstdio>
#include <exception>

#include "app/program_version.h"
#include "cli_options.h"
#include "commands.h"
#include "password.h"
#include "session.h"

namespace pbxctl {
std::map<std::string, CommandFn>& Commands() {
    static std::map<std::string, CommandFn> commands;
    return commands;
}
}  // namespace pbxctl

int main(int argc, char** argv) {
    using namespace pbxctl;
    CliOptions options;
    std::string password;
    try {
        options = ParseOptions(argc, argv);
        if (options.Help) {
            std::fputs(UsageText(), stdout);
            return 0;
        }
        if (options.Version) {
            std::printf("%s\n", pbx::VersionLine("pbxctl").c_str());
            return 0;
        }
        // A command of two words ("show keys") takes its second word from the arguments.
        if (!options.Args.empty() && Commands().count(options.Command + " " + options.Args[0])) {
            options.Command += " " + options.Args[0];
            options.Args.erase(options.Args.begin());
        }
        if (!Commands().count(options.Command)) throw UsageError("unknown command '" + options.Command + "'");
        if (auto status = RunBeforeLogin(options)) return *status;
        password = ObtainPassword(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pbxctl: %s; try 'pbxctl --help'\n", e.what());
        return ExitUsage;
    }
    try {
        Session session(options);
        int code = session.Open(password);
        if (code != 0) return code;
        try {
            code = Commands()[options.Command](session);
        } catch (const UsageError&) {
            throw;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pbxctl: %s\n", e.what());
            ReportFailure(session);
            return ExitFailed;
        }
        // Said while the session still holds the reason (its logout comes after).
        if (code != 0) ReportFailure(session);
        return code;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pbxctl: %s; try 'pbxctl --help'\n", e.what());
        return ExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pbxctl: %s\n", e.what());
        return ExitFailed;
    }
}
