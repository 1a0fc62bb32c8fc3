/*
 * Turns the pbxctl command line into a CliOptions record and supplies the help text. ParseOptions
 * walks the words once from left to right, with small parsers for the port, the serial line and
 * the LAN address filling in the record. Rules that involve several options are checked only after
 * the walk, so options may come in any order. Whatever is wrong leaves as a thrown UsageError.
 * UsageText is both the full help and the source from which CommandUsage cuts the help of one
 * command, so its layout matters to code as well as to readers.
 */
#include "cli_options.h"

#include <cctype>
#include <charconv>
#include <set>

#include "settings/pbx_models.h"
#include "tables/codepage_check.h"

namespace pbxctl {

namespace {

// Options of the commands, each taking one value.
const std::set<std::string> CommandValueOptions = {"--save", "--label", "--tables"};
// Options of the commands that take no value.
const std::set<std::string> CommandFlagOptions = {"--yes", "--other-pbx", "--show-changes"};

// Takes decimal digits only: from_chars skips no blanks and accepts no '+', and the empty string
// is an error.
int ParsePort(const std::string& text) {
    int port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The end pointer must have reached the end of the text, otherwise "80x" would pass as 80. A
    // number too large for int comes back as an error in ec, and "-1" parses but fails the range.
    if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        throw UsageError("'" + text + "' is not a TCP port (1..65535)");
    return port;
}

// "--line SPEED,8N1": speed, then data bits, parity and stop bits as
// installers write them.
void ParseLine(CliOptions& o, const std::string& text) {
    // Built up front because both refusals below use the same text.
    const std::string hint = "'" + text + "' is no serial line; e.g. --line 9600,8N1 (speed 1200, 2400, 4800, 9600 or "
                             "19200; 7 or 8 data bits; parity N, O, E, M or S; 1 or 2 stop bits)";
    auto comma = text.find(',');
    // Exactly three characters must follow the comma. This keeps the fixed indexes below inside
    // the string: in "9600,8N1" the comma is at 4 and the size is 8.
    if (comma == std::string::npos || text.size() != comma + 4) throw UsageError(hint);
    static const std::string speeds[] = {"1200", "2400", "4800", "9600", "19200"};
    int speed = -1;
    // Compares the whole part before the comma, so "960" or "96000" matches nothing and speed
    // stays -1.
    for (int i = 0; i < 5; ++i)
        if (text.compare(0, comma, speeds[i]) == 0) speed = i;
    // Parity may be typed in lower case. The cast to unsigned char is needed because toupper is
    // undefined for negative char values.
    const char bits = text[comma + 1], parity = static_cast<char>(std::toupper(static_cast<unsigned char>(text[comma + 2]))),
               stop = text[comma + 3];
    const std::string parities = "NOEMS";
    if (speed < 0 || (bits != '7' && bits != '8') || parities.find(parity) == std::string::npos ||
        (stop != '1' && stop != '2'))
        throw UsageError(hint);
    // The record holds positions in lists, not the values themselves. "9600,8N1" gives speed 3,
    // word length '8' - '7' = 1, parity 0 and stop bits '1' - '1' = 0. Reordering speeds or
    // parities changes what these numbers mean to whoever reads them.
    o.SpeedIndex = speed;
    o.WordLenIndex = bits - '7';
    o.ParityIndex = static_cast<int>(parities.find(parity));
    o.StopBitsIndex = stop - '1';
}

// "--lan HOST[:PORT]": a name or IPv4 address with an optional port, an
// IPv6 address alone ("::1") or in brackets with an optional port
// ("[::1]:35300", the form pbxsim prints).
void ParseLanAddress(CliOptions& o, const std::string& v) {
    const std::string hint = "--lan needs a host, e.g. --lan 192.168.1.1:35300 or --lan [::1]:35300";
    if (!v.empty() && v.front() == '[') {
        const auto close = v.find(']');
        if (close == std::string::npos) throw UsageError("'" + v + "' has no closing ']'; " + hint);
        // For "[::1]:35300" the bracket closes at 4, so the host is the three characters "::1" and
        // the rest is ":35300". Without a rest, Port keeps the value it had.
        o.Host = v.substr(1, close - 1);
        const std::string rest = v.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') throw UsageError("'" + v + "': after ']' only ':PORT' may follow; " + hint);
            o.Port = ParsePort(rest.substr(1));
        }
        // A bracketed host without a colon, such as "[myhost]", is refused here. Empty brackets
        // are left to the check at the end, whose message fits them better.
        if (o.Host.find(':') == std::string::npos && !o.Host.empty())
            throw UsageError("'" + v + "': brackets are for IPv6 addresses; " + hint);
    } else {
        const auto colon = v.rfind(':');
        // The first and the last colon are the same one only when there is just one. "::1" has
        // two, so it is taken whole as a host and its last group is not mistaken for a port.
        if (colon != std::string::npos && v.find(':') == colon) {  // HOST:PORT (one colon)
            o.Host = v.substr(0, colon);
            o.Port = ParsePort(v.substr(colon + 1));
        } else {
            o.Host = v;  // a name, an IPv4 address, or an IPv6 address without port
        }
    }
    // Reached by an empty value, by "[]" and by ":35300", which has a port but no host.
    if (o.Host.empty()) throw UsageError(hint);
}

// A negative Channel means that no link was chosen yet. Naming the same link twice is accepted,
// and the later address or device then replaces the earlier one.
void SetChannel(CliOptions& o, int channel) {
    if (o.Channel >= 0 && o.Channel != channel) throw UsageError("choose one link: --lan, --serial or --usb");
    o.Channel = channel;
}

}  // namespace

// Throws UsageError at the first word it cannot accept, even when --help stands earlier on the
// line.
CliOptions ParseOptions(int argc, char** argv) {
    CliOptions o;
    bool lineGiven = false;
    std::vector<std::string> words(argv + 1, argv + argc);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Moves i past the value, so the loop does not read it again as an option or a command.
        // The next word is taken as it stands, even if it begins with '-'. The vector is not
        // changed during the walk, so the reference w stays valid.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= words.size()) throw UsageError(w + " needs a value");
            return words[++i];
        };
        if (w == "--help" || w == "-h") {
            o.Help = true;
        } else if (w == "--version") {
            o.Version = true;
        } else if (w == "--lan") {
            SetChannel(o, 0);
            ParseLanAddress(o, value());
        } else if (w == "--serial") {
            SetChannel(o, 1);
            o.SerialDevice = value();
        } else if (w == "--line") {
            ParseLine(o, value());
            lineGiven = true;
        } else if (w == "--usb") {
            SetChannel(o, 2);
        } else if (w == "--usb-library") {
            o.UsbLibrary = value();
        } else if (w == "--model") {
            const std::string& v = value();
            auto model = pbx::FindPbxModel(v);
            if (!model) throw UsageError("unknown PBX model '" + v + "' (0..6 or a name such as KX-TDA100/200)");
            o.Model = *model;
        } else if (w == "--password-file") {
            o.PasswordFile = value();
        } else if (w == "--codepage") {
            o.CodePage = value();
        } else if (w == "--password") {
            throw UsageError("the password is never taken from the command line (it would show in the process list); "
                             "use --password-file FILE or PBX_PASSWORD");
        } else if (CommandValueOptions.count(w)) {
            o.Extra[w] = value();
        } else if (CommandFlagOptions.count(w)) {
            // A flag is recorded by the presence of its key; the empty string carries nothing.
            o.Extra[w] = "";
        } else if (w.size() > 1 && w[0] == '-' && !(w.size() > 1 && std::isdigit(static_cast<unsigned char>(w[1])))) {
            throw UsageError("unknown option " + w);
        } else if (o.Command.empty()) {
            o.Command = w;
        } else {
            o.Args.push_back(w);
        }
    }
    // Must come before the checks below, so that "pbxctl backup --help" works without a link.
    if (o.Help || o.Version) return o;
    if (o.Command.empty()) throw UsageError("no command given");
    // Comparing two files is the one case that needs no link; "pbx" as either argument stands for
    // the connected PBX.
    const bool twoFiles = o.Command == "diff" && o.Args.size() == 2 && o.Args[0] != "pbx" && o.Args[1] != "pbx";
    if (o.Channel < 0 && !twoFiles) throw UsageError("no link given: --lan HOST[:PORT], --serial DEVICE or --usb");
    // An option of another link would be ignored without a word: say so instead.
    const char* link = o.Channel == 0 ? "--lan" : o.Channel == 1 ? "--serial" : o.Channel == 2 ? "--usb" : "no link";
    // Tested after the walk because --line may stand before --serial.
    if (lineGiven && o.Channel != 1) throw UsageError(std::string("--line sets the serial line; it has no use with ") + link);
    if (!o.UsbLibrary.empty() && o.Channel != 2)
        throw UsageError(std::string("--usb-library belongs to --usb; it has no use with ") + link);
    // Checked before anything is opened: a wrong code page would garble every name sent.
    if (const std::string why = pbx::SingleByteCodePageProblem(o.CodePage); !why.empty()) throw UsageError(why);
    return o;
}

// CommandUsage reads this text: it relies on the "Commands:" heading, on two blanks before a
// command, on at least four before its continuation lines and on the empty line that ends the
// list.
const char* UsageText() {
    return R"(Usage: pbxctl LINK [--model N|NAME] [--password-file FILE] COMMAND [ARGS]
       pbxctl COMMAND --help     the help of one command

Links:
  --lan HOST[:PORT]        TCP/IP (port 35300 when not given); IPv6 as [ADDR]:PORT or ADDR
  --serial DEVICE          RS-232: COMn or a device path such as /dev/ttyUSB0
    [--line 9600,8N1]      its speed, data bits, parity and stop bits (default 9600,8N1)
  --usb [--usb-library P]  USB through the PBX maker's driver library

Options:
  --help, -h               this text
  --version                the version of pbxctl, and the day it was built
  --model N|NAME           PBX model, 0..6 or KX-TDA30, KX-TDA100/200, KX-TDA100D, KX-TDA600,
                           KX-TDE100/200, KX-TDE600, KX-NCP500/1000 (default KX-TDA100/200)
  --password-file FILE     the PBX programming password (first line of FILE); else the
                           environment variable PBX_PASSWORD; else asked on the terminal
  --codepage NAME          the PBX's single-byte code page for names (default CP1252; UTF-8,
                           UTF-16 and other multi-byte sets are refused)

Commands:
  info                     log in, print the firmware and the PBX type and version replies
  read-all [--save FILE]   read the seven tables with progress (and save "Save all" workbook)
  show extensions|speed-dials|flex-numbering|dial-strings|ndss
  show keys EXT            the programmable keys of one extension
  write-back               read all tables and write the editable ones back unchanged
  set-key EXT BUTTON FUNCTION [PARAM1 [PARAM2 [PARAM3]]] [--label TEXT]
                           program one key (a One touch key's number goes to a dial string)
  copy-keys FROM TO[,TO...]
                           copy the keys of one extension to others
  export extensions|speed-dials|keys FILE
                           save the view's workbook
  import extensions|speed-dials|keys FILE
                           load a workbook and send what differs from the PBX
  backup FILE              read the seven tables and save them in a programme file
  restore FILE [--tables LIST] [--show-changes] [--other-pbx] [--yes]
                           write back the tables that differ from FILE (LIST: e.g.
                           extensions,speed-dials,keys; keys bring the dial strings they
                           use), read them back and compare; the PBX must answer its type
                           query as the PBX FILE was read from did, unless --other-pbx
  diff A B [--other-pbx]   compare two programmes: files, or pbx for the connected PBX
                           (two files need no link); exit 0 equal, 1 different

Exit status (the same for every command; standard error says why):
  0    done; for diff: the programmes are equal
  1    diff only: the programmes differ
  2    usage error: the command line is wrong (also an extension the PBX does not have)
  3    a file or target cannot be used: damaged, unreadable, unwritable, an empty password file
  4    the link did not open or the PBX stopped answering: no listener, DSR off (RS-232), no
       valid reply, the link lost in the middle of a read or a diff
  5    the PBX refused the password
  6    the PBX is not the model named, or not the PBX the file was read from
  7    stored in part: some changes were refused or not sent (each named)
  8    nothing written: the PBX holds what it held
  9    what the PBX holds is unknown: a write went unacknowledged (check with diff)
  130  stopped by the user (Ctrl-C, SIGHUP, SIGTERM, or "n" or Ctrl-C at the [y/N] question)
       before anything was written
Ctrl-C (or SIGHUP, SIGTERM) while tables are written finishes the request in flight, sends
nothing more and says per table what reached the PBX; the status is then the write's own (0, 7,
8 or 9). A second Ctrl-C stops at once (exit 9), naming the table being written and the tables
the PBX had acknowledged.

Text from the PBX is printed escaped (\t \r \n \0 \\ \xNN), so it cannot split a row or drive
the terminal.
)";
}

// Gives nullopt when no line of the list belongs to the command.
std::optional<std::string> CommandUsage(const std::string& command) {
    // The command's lines of the help: its own line and the lines indented under it.
    const std::string all = UsageText();
    const std::size_t from = all.find("\nCommands:\n");
    std::string lines;
    bool inside = false;
    // 11 is the length of the heading searched for, both line breaks included, so the scan starts
    // at the first command line.
    for (std::size_t at = from + 11; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        at = end + 1;
        if (line.empty()) break;
        // The name must be followed by the end of the line, a blank or '|', so "read" does not
        // match "read-all". "show" matches two lines, and both are kept.
        const bool own = line.rfind("  " + command, 0) == 0 &&
                         (line.size() == command.size() + 2 || line[command.size() + 2] == ' ' ||
                          line[command.size() + 2] == '|');
        // Continuation lines leave the state as it is; the line of another command ends the block.
        if (own) inside = true;
        else if (line.rfind("    ", 0) != 0 || line.find_first_not_of(' ') < 4) inside = false;
        if (inside) lines += line + "\n";
    }
    if (lines.empty()) return std::nullopt;
    return "Usage: pbxctl LINK [--model N|NAME] [--password-file FILE] COMMAND [ARGS]\n" + lines +
           "(pbxctl --help tells the links, options and exit statuses)\n";
}

}  // namespace pbxctl
