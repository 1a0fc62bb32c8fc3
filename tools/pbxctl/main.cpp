// pbxctl: the command line of pbxprog: scripted reads, exports and imports.
#include <cstdio>
#include <exception>
#include <optional>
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

// The exit status of a Connect that failed: the PBX refused the password, or
// the link did not open or brought no valid reply (DSR off included).
int ConnectStatus(int code) { return code == pbx::crRefused ? ExitLoginRefused : ExitLink; }

void SayUsageError(const std::exception& e) { std::fprintf(stderr, "pbxctl: %s; try 'pbxctl --help'\n", e.what()); }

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
            if (options.Command.empty()) {
                std::fputs(UsageText(), stdout);
                return ExitDone;
            }
            // The help of a command that does not exist is a usage error.
            const std::optional<std::string> help = CommandUsage(options.Command);
            if (!help) throw UsageError("unknown command '" + options.Command + "'");
            std::fputs(help->c_str(), stdout);
            return ExitDone;
        }
        if (options.Version) {
            std::printf("%s\n", pbx::VersionLine("pbxctl").c_str());
            return 0;
        }
        ResolveCommand(options);
        if (auto status = RunBeforeLogin(options)) return *status;
        password = ObtainPassword(options);
    } catch (const UsageError& e) {
        SayUsageError(e);
        return ExitUsage;
    } catch (const PasswordFileUnusable& e) {
        std::fprintf(stderr, "pbxctl: %s\n", e.what());
        return ExitBadFile;
    }
    InstallInterruptHandlers();
    try {
        Session session(options);
        int code = session.Open(password);
        if (code != 0) return ConnectStatus(code);
        try {
            code = Commands()[options.Command](session);
        } catch (const UsageError&) {
            throw;
        } catch (const ArgumentRefused& e) {
            std::fprintf(stderr, "pbxctl: %s\n", e.what());
            return ExitUsage;
        } catch (const CommandFailed& e) {
            std::fprintf(stderr, "pbxctl: %s\n", e.what());
            if (e.FromThePbx()) ReportFailure(session);
            return e.Status();
        } catch (const std::exception& e) {
            // Any other failure comes from the conversation with the PBX; in
            // the middle of a write what the PBX holds is not known.
            std::fprintf(stderr, "pbxctl: %s\n", e.what());
            ReportFailure(session);
            return WritingNow() ? ExitUnknown : ExitLink;
        }
        // Said while the session still holds the reason (its logout comes after).
        if (code != ExitDone && code != ExitDifferent && code != ExitUnknown && code != ExitNothingSent && code != ExitStopped)
            ReportFailure(session);
        return code;
    } catch (const UsageError& e) {
        SayUsageError(e);
        return ExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pbxctl: %s\n", e.what());
        return ExitLink;
    }
}
