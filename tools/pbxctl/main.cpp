// pbxctl: the command line of pbxprog: scripted reads, exports and imports.
#include <cstdio>
#include <exception>
#include <set>

#include "app/program_version.h"
#include "cli_options.h"
#include "commands.h"
#include "interrupt.h"
#include "password.h"
#include "platform/program_arguments.h"
#include "programme.h"
#include "session.h"

namespace pbxctl {
std::map<std::string, CommandFn>& Commands() {
    static std::map<std::string, CommandFn> commands;
    return commands;
}

namespace {

// The command named by the first word (and, for "show keys", the second),
// or a usage error that names the word that is not known.
void ResolveCommand(CliOptions& options) {
    std::set<std::string> seconds;  // what may follow a first word such as "show"
    for (const auto& [name, fn] : Commands())
        if (name.rfind(options.Command + " ", 0) == 0) seconds.insert(name.substr(options.Command.size() + 1));
    if (!options.Args.empty() && seconds.count(options.Args[0])) {
        options.Command += " " + options.Args[0];
        options.Args.erase(options.Args.begin());
        return;
    }
    if (Commands().count(options.Command)) return;
    if (seconds.empty()) throw UsageError("unknown command '" + options.Command + "'");
    std::string list;
    for (const auto& word : seconds) list += (list.empty() ? "" : ", ") + word;
    if (options.Args.empty()) throw UsageError(options.Command + " needs one of: " + list);
    throw UsageError("unknown word '" + options.Args[0] + "' after " + options.Command + " (one of: " + list + ")");
}

// A link that did not open gives 1, which diff uses for "they differ".
int ConnectStatus(const CliOptions& options, int code) {
    return code == pbx::crLinkNotOpen && options.Command == "diff" ? ExitDiffLinkNotOpen : code;
}

}  // namespace
}  // namespace pbxctl

int main(int argc, char** argv) {
    using namespace pbxctl;
    pbx::TProgramArguments arguments(argc, argv);  // UTF-8, file names included, on every system
    pbx::UseUtf8Console();
    CliOptions options;
    std::string password;
    try {
        options = ParseOptions(arguments.Count(), arguments.Values());
        if (options.Help) {
            std::fputs(options.Command.empty() ? UsageText() : CommandUsage(options.Command).c_str(), stdout);
            return 0;
        }
        if (options.Version) {
            std::printf("%s\n", pbx::VersionLine("pbxctl").c_str());
            return 0;
        }
        ResolveCommand(options);
        if (auto status = RunBeforeLogin(options)) return *status;
        password = ObtainPassword(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pbxctl: %s; try 'pbxctl --help'\n", e.what());
        return ExitUsage;
    }
    InstallInterruptHandlers();
    try {
        Session session(options);
        int code = session.Open(password);
        if (code != 0) return ConnectStatus(options, code);
        try {
            code = Commands()[options.Command](session);
        } catch (const UsageError&) {
            throw;
        } catch (const CommandStopped& e) {
            std::fprintf(stderr, "pbxctl: %s\n", e.what());
            return ExitStopped;
        } catch (const ChangeRefused& e) {
            std::fprintf(stderr, "pbxctl: %s\n", e.what());
            return ExitNothingSent;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pbxctl: %s\n", e.what());
            ReportFailure(session);
            return ExitFailed;
        }
        // Said while the session still holds the reason (its logout comes after).
        if (code != 0 && code != ExitUnknown && code != ExitNothingSent) ReportFailure(session);
        return code;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pbxctl: %s; try 'pbxctl --help'\n", e.what());
        return ExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pbxctl: %s\n", e.what());
        return ExitFailed;
    }
}
