// pbxsim: a simulated PBX for the programming tool and its tests. Serves the
// programming protocol over TCP/IP from a programme held in memory (and in a
// state file between runs).
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program_version.h"
#include "platform/file_ops.h"
#include "platform/program_arguments.h"
#include "seed_programme.h"
#include "sim_socket.h"
#include "serial_front.h"
#include "simulator/PbxEngine.h"
#include "tcp_front.h"

namespace {

using namespace pbx;

// Parse prints FaultHelp() straight after this text, which is why it ends with an empty line.
const char kUsage[] =
    "Usage: pbxsim [--lan ADDRESS:PORT | --serial-link PATH] [--model N]\n"
    "              [--password TEXT | --password-file FILE]\n"
    "              [--latency-ms N] [--line-bps N] [--fault SPEC]... [--state FILE] [--seed N]\n"
    "              [--verbose]\n"
    "       pbxsim --help | --version\n"
    "\n"
    "A simulated PBX that serves one programming session at a time over TCP/IP.\n"
    "\n"
    "  --lan ADDRESS:PORT   numeric address and port to listen on (default 127.0.0.1:0;\n"
    "                       port 0 picks a free port; IPv6 as [::1]:PORT)\n"
    "  --serial-link PATH   serve RS-232 instead (Linux only): a pseudo-terminal reached through the\n"
    "                       symbolic link PATH (removed at exit); prints \"pbxsim: serial\n"
    "                       line PATH\" when ready and a summary of the PC's frames at exit\n"
    "  --model N            PBX model index 0..6, decides the password coding (default:\n"
    "                       the model the state file names, else 1)\n"
    "  --password TEXT      programming password (default 8052); visible to other users\n"
    "                       of this machine, prefer --password-file\n"
    "  --password-file FILE read the password from the first line of FILE\n"
    "  --latency-ms N       delay every reply by N milliseconds (default 0)\n"
    "  --firmware TEXT      the firmware text the PBX reports, up to 10 bytes (default\n"
    "                       \"SIM 1.0000\"); any bytes, control characters included\n"
    "  --line-bps N         bytes in both directions take 10 bits each at N bits per second,\n"
    "                       as on a real serial line (default 0: no limit); on the serial\n"
    "                       line and on the LAN alike\n"
    "  --fault SPEC         commit a fault, see below (repeatable)\n"
    "  --state FILE         load the programme from FILE when it exists, save it there on exit;\n"
    "                       a backup made with pbxctl backup serves as it is\n"
    "  --seed N             seed of the generated programme used without a state file (default 1)\n"
    "  --verbose            log every event to standard error\n"
    "  --help, -h           this text\n"
    "  --version            the version of pbxsim, and the day it was built\n"
    "\n"
    "When ready, prints \"pbxsim: listening on ADDRESS:PORT\" on standard output.\n"
    "Runs until Ctrl+C (SIGINT) or SIGTERM.\n"
    "\n"
    "Exit status: 0 ended by Ctrl+C (SIGINT) or SIGTERM (the state file saved); 1 it could not\n"
    "start or serve (address in use, unreadable password or state file, ...); 2 usage error.\n"
    "\n";

// The initial values are what runs without arguments. The optional members tell an option not
// given from an empty value; ModelGiven does the same for the model, whose default 1 is also a
// valid choice.
struct TOptions {
    std::string Host = "127.0.0.1";
    int Port = 0;
    int Model = 1;
    bool ModelGiven = false;
    std::optional<std::string> Password;
    std::optional<std::string> PasswordFile;
    int LatencyMs = 0;
    std::optional<std::string> Firmware;
    long LineBps = 0;
    std::vector<TFault> Faults;
    std::string StatePath;
    std::string SerialLink;
    uint32_t Seed = 1;
    bool Verbose = false;
};

// A type of its own lets main end with status 2 for a wrong command line and 1 for other failures.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Accepts a whole decimal number within low..high, both included. std::stol stops at the first
// character it cannot use, so the count of used characters exposes trailing text: "12ms" uses 2 of
// 4 and is refused.
long Number(const std::string& option, const std::string& text, long low, long high) {
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used, 10);
    } catch (const std::exception&) {
        // Covers text without digits and values too large for long. 0 cannot equal the size of a
        // non-empty text; an empty one needs its own test below, or 0 would match 0 and pass as
        // the number 0.
        used = 0;
    }
    if (used != text.size() || text.empty() || value < low || value > high)
        throw TUsageError(option + " wants a number from " + std::to_string(low) + " to " + std::to_string(high) +
                          ", not \"" + text + "\"");
    return value;
}

// Options without a value are handled first, since everything after them consumes the next
// argument. A repeated option replaces the earlier value, except --fault, which adds to the list.
TOptions Parse(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Acts as soon as it is met: later arguments are not looked at, while a bad one before
            // it has already thrown.
            std::cout << kUsage << FaultHelp();
            std::exit(0);
        }
        if (arg == "--version") {
            std::cout << VersionLine("pbxsim") << std::endl;
            std::exit(0);
        }
        if (arg == "--verbose") {
            options.Verbose = true;
            continue;
        }
        // The name has not been compared with the options that take a value yet, so for a last
        // argument the message has to cover both cases.
        if (i + 1 >= argc) throw TUsageError("unknown option or missing value: " + arg);
        // Taken whatever it looks like, so a password or file name may begin with dashes.
        const std::string value = argv[++i];
        if (arg == "--lan") {
            // The last colon separates the port because an IPv6 address holds colons itself:
            // "[::1]:8000" splits into "[::1]" and "8000", and the host then loses its brackets.
            const auto colon = value.rfind(':');
            if (colon == std::string::npos) throw TUsageError("--lan wants ADDRESS:PORT, not \"" + value + "\"");
            options.Host = value.substr(0, colon);
            if (options.Host.size() >= 2 && options.Host.front() == '[' && options.Host.back() == ']')
                options.Host = options.Host.substr(1, options.Host.size() - 2);
            options.Port = static_cast<int>(Number("--lan port", value.substr(colon + 1), 0, 65535));
        } else if (arg == "--model") {
            options.Model = static_cast<int>(Number(arg, value, 0, 6));
            // Remembered so that AdoptModel can tell a model the user asked for from the default.
            options.ModelGiven = true;
        } else if (arg == "--password") {
            options.Password = value;
        } else if (arg == "--password-file") {
            options.PasswordFile = value;
        } else if (arg == "--latency-ms") {
            options.LatencyMs = static_cast<int>(Number(arg, value, 0, 600000));
        } else if (arg == "--firmware") {
            // Counts bytes, not characters: the arguments are UTF-8, so an accented letter takes
            // two or more of the ten.
            if (value.size() > 10) throw TUsageError("--firmware takes up to 10 bytes, not \"" + value + "\"");
            options.Firmware = value;
        } else if (arg == "--line-bps") {
            options.LineBps = Number(arg, value, 0, 10000000);
        } else if (arg == "--fault") {
            // main catches only TUsageError around Parse, so a bad fault specification has to be
            // turned into one.
            try {
                options.Faults.push_back(ParseFault(value));
            } catch (const std::invalid_argument& e) {
                throw TUsageError(e.what());
            }
        } else if (arg == "--serial-link") {
            options.SerialLink = value;
        } else if (arg == "--state") {
            options.StatePath = value;
        } else if (arg == "--seed") {
            options.Seed = static_cast<uint32_t>(Number(arg, value, 0, 4294967295L));
        } else {
            throw TUsageError("unknown option: " + arg);
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (options.Password && options.PasswordFile) throw TUsageError("give --password or --password-file, not both");
    return options;
}

// The option wins, then the first line of the file, then the default. A file that cannot be opened
// or has an empty first line throws, so the simulator does not start with a password nobody chose.
ByteString ReadPassword(const TOptions& options) {
    if (options.Password) return *options.Password;
    if (!options.PasswordFile) return "8052";
    // Binary mode leaves line ends as they are on every system; the loop below removes a carriage
    // return left by CR LF.
    std::ifstream file(Utf8Path(*options.PasswordFile), std::ios::binary);
    if (!file) throw std::runtime_error(*options.PasswordFile + ": cannot open: " + SystemErrorText(errno));
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) throw std::runtime_error(*options.PasswordFile + ": the first line holds no password");
    return line;
}

// A state file that names its model decides the model, unless --model
// names another, which is refused: the tables' layouts differ by model.
void AdoptModel(const TPbxProgramme& programme, TOptions& options) {
    // A negative model means the file names none, so the option or its default stands.
    if (programme.Model < 0) return;
    // With a file of model 3, --model 2 is refused, --model 3 passes, and no option at all changes
    // the default 1 to 3.
    if (options.ModelGiven && options.Model != programme.Model)
        throw std::runtime_error(options.StatePath + ": holds a programme of model " + std::to_string(programme.Model) +
                                 ", but --model " + std::to_string(options.Model) + " was given; leave --model out or give " +
                                 std::to_string(programme.Model));
    options.Model = programme.Model;
}

}  // namespace

// Parses the arguments, obtains a programme, serves it until stopped and then saves it. The
// programme is declared outside the engine because the same object is saved after serving ends.
int main(int argc, char** argv) {
    TProgramArguments arguments(argc, argv);  // UTF-8, file names included, on every system
    UseUtf8Console();
    TOptions options;
    try {
        options = Parse(arguments.Count(), arguments.Values());
    } catch (const TUsageError& e) {
        std::cerr << "pbxsim: " << e.what() << "\n(see pbxsim --help)" << std::endl;
        return 2;
    }
    try {
        TPbxProgramme programme;
        // A state file that does not exist yet is no error: a programme is generated and saved
        // under that name at the end.
        if (!options.StatePath.empty() && std::filesystem::exists(options.StatePath)) {
            programme = TPbxProgramme::Load(options.StatePath);
            AdoptModel(programme, options);
        } else {
            // A generated programme is saved naming the model and firmware served.
            programme = sim::SeedProgramme(options.Model, options.Seed);
            programme.Model = options.Model;
            programme.FirmwareText = TPbxEngineSettings{}.FirmwareText;
            programme.Date = ProgrammeDateNow();
            programme.Program = ProgrammeWriterName("pbxsim");
        }

        TPbxEngineSettings settings;
        settings.Link = options.SerialLink.empty() ? TSimLink::Tcp : TSimLink::Serial;
        // Must follow AdoptModel, which may have replaced the default with the model of the state
        // file.
        settings.Model = options.Model;
        settings.Password = ReadPassword(options);
        settings.Faults = options.Faults;
        // A loaded programme is saved as it came unless the PC changed it.
        if (!programme.FirmwareText.empty()) settings.FirmwareText = programme.FirmwareText;
        // The option beats the text in the programme, which beats the engine's default. An empty
        // text given on purpose counts too.
        if (options.Firmware) settings.FirmwareText = *options.Firmware;

        // Breaks a circle: the engine wants its reply function when constructed, but the front
        // that sends replies needs the engine first. The lambda holds a reference to this
        // variable, which is filled in below; until then a reply would throw
        // std::bad_function_call, so nothing may be fed to the engine earlier.
        std::function<void(const ByteString&)> reply;  // the front's SendReply
        TPbxEngine engine(programme, settings, [&reply](const ByteString& bytes) { reply(bytes); });
        engine.OnLog = [verbose = options.Verbose](const std::string& line) {
            // rfind with position 0 tests for a prefix. Protocol errors and faults are shown even
            // without --verbose.
            if (verbose || line.rfind("protocol error", 0) == 0 || line.rfind("fault", 0) == 0)
                std::cerr << "pbxsim: " << line << std::endl;
        };
        // Also constructed for a serial run, but it listens only in the TCP branch below.
        sim::TTcpFront tcp(engine, options.LatencyMs, options.Verbose, options.LineBps);
        reply = [&tcp](const ByteString& bytes) { tcp.SendReply(bytes); };

        // Installed before the ready line is printed, so a script may send SIGTERM as soon as it
        // has read that line.
        sim::InstallStopHandlers();

        if (!options.SerialLink.empty()) {
            sim::ServeSerialLine(engine, reply, options.SerialLink, options.LatencyMs, options.Verbose, sim::StopFd(),
                                 options.LineBps);
        } else {
            // The returned port is the one to print: with port 0 asked for, the system's choice is
            // known only now.
            const int port = tcp.Listen(options.Host, options.Port);
            // A colon in the host means IPv6, so the brackets Parse removed are put back: "::1" is
            // printed as "[::1]:PORT". The std::endl flushes the line, which a waiting script
            // needs when output goes to a pipe.
            const bool v6 = options.Host.find(':') != std::string::npos;
            std::cout << "pbxsim: listening on " << (v6 ? "[" + options.Host + "]" : options.Host) << ":" << port << std::endl;
            tcp.Run();
            // What the PC sent over the whole run (the serial front says its own).
            std::cerr << "pbxsim: PC frames " << engine.FramesReceived() << std::endl;
        }

        // Reached only when serving ended without an exception; after a failure the state file is
        // not written.
        if (!options.StatePath.empty()) {
            programme.Save(options.StatePath);
            std::cerr << "pbxsim: programme saved to " << options.StatePath << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "pbxsim: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
