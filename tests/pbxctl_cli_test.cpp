// The command line's own units: escaping what the PBX sends before it is
// printed, progress lines that never report a step done before its last
// request, failure messages a user can act on, and the options it refuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_options.h"
#include "cli_progress.h"
#include "link/socket.h"
#include "protocol/CommKXTDA.h"
#include "session.h"
#include "tables/codepage_check.h"
#include "tsv_escape.h"

namespace pbxctl {
namespace {

using namespace std::string_literals;

// TsvField works on UTF-8 text, and its escapes must stay reversible. TAB, LF, CR and NUL become a
// backslash and one character, other control characters become \x and two upper-case hex digits,
// and the backslash itself is doubled. Without the doubling, a typed "\t" and a real TAB would
// print alike.
TEST(PbxctlOutput, TsvFieldsEscapeWhatWouldBreakARow) {
    const struct {
        // std::string and not const char*, because one input holds a NUL in the middle and a C
        // string would end there.
        std::string In, Out;
    } cases[] = {
        {"Reception", "Reception"},
        {"", ""},
        {"Tab\there", "Tab\\there"},
        {"Line\nfeed", "Line\\nfeed"},
        {"Car\rriage", "Car\\rriage"},
        {"Nul\0inside"s, "Nul\\0inside"},
        {"back\\slash", "back\\\\slash"},
        {"\\t as text", "\\\\t as text"},  // a literal backslash-t stays tellable from a TAB
        {"bell\a esc\x1B[2J del\x7F", "bell\\x07 esc\\x1B[2J del\\x7F"},
        {"\x01\x1F", "\\x01\\x1F"},
        {"Müller Ø €", "Müller Ø €"},                  // UTF-8 letters pass unchanged
        {"C1 \xC2\x9B""31m", "C1 \\x9B31m"},            // U+009B (CSI) in UTF-8: its code point
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},               // U+00A0 is no control character
    };
    for (const auto& c : cases) EXPECT_EQ(TsvField(c.In), c.Out) << c.In;
}

// Unlike TsvField, this takes bytes whose character set is unknown, so a byte such as 0x9B or 0xFF
// is escaped by its own value and never decoded as UTF-8. The inputs are split literals because a
// hex escape takes every hex digit after it: "\x1BE" in one piece would be a single character.
TEST(PbxctlOutput, FirmwareBytesForATerminal) {
    const struct {
        std::string In, Out;
    } cases[] = {
        {"V1.0023", "V1.0023"},
        {"A\rB\nC\aD\x1B" "E", "A\\rB\\nC\\x07D\\x1BE"},
        {"\x9B" "2J\xFF", "\\x9B2J\\xFF"},  // raw bytes in no known character set
        {"a\\b", "a\\\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(PbxBytesForTerminal(c.In), c.Out) << c.In;
}

// What a CliProgress printed (not a terminal: finished lines only).
std::string Printed(const std::function<void(CliProgress&)>& steps) {
    std::FILE* out = std::tmpfile();
    {
        // The inner block ends the object's life before the file is read back, so whatever it
        // still writes in its destructor counts as printed.
        CliProgress progress(out);
        steps(progress);
    }
    // The same stream changes from writing to reading here, which C allows only after a
    // repositioning or a flush.
    std::rewind(out);
    std::string text;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    std::fclose(out);
    return text;
}

TEST(PbxctlOutput, AStepIsDoneOnlyAfterItsLastRequest) {
    // Reported done after its first transfer, then failed by a later one.
    EXPECT_EQ(Printed([](CliProgress& p) {
                  p.LineAdded(0, "Flex buttons..", pbx::piBusy);
                  p.LineChanged(0, "Flex buttons. Ok", pbx::piDone);
                  p.LineChanged(0, "Flex buttons. Failed!", pbx::piFailed);
              }),
              "Flex buttons. Failed!\n");
    // Read through the class after the object inside Printed is gone, so the name outlives the
    // progress that recorded it. It is the step's bare name, without the ". Failed!" of its line.
    EXPECT_EQ(CliProgress::LastFailedStep(), "Flex buttons");
    // Done steps appear in order, each once.
    EXPECT_EQ(Printed([](CliProgress& p) {
                  p.LineAdded(0, "Extensions..", pbx::piBusy);
                  p.LineChanged(0, "Extensions. Ok", pbx::piDone);
                  p.LineAdded(1, "Speed dials..", pbx::piBusy);
                  p.LineChanged(1, "Speed dials. Ok", pbx::piDone);
                  p.Flush();
                  // The second Flush must find nothing pending; a step still held after the first
                  // one would be printed twice.
                  p.Flush();
              }),
              "Extensions. Ok\nSpeed dials. Ok\n");
}

// Channel 0 goes with Host and Port. The default port is the one LanAddressForms expects when an
// address names none.
CliOptions Lan(const std::string& host, int port = 35300) {
    CliOptions o;
    o.Channel = 0;
    o.Host = host;
    o.Port = port;
    return o;
}

CliOptions Serial(const std::string& device) {
    CliOptions o;
    o.Channel = 1;
    o.SerialDevice = device;
    return o;
}

// Each case checks fragments of the message, not its whole wording. Two rules show in the data: an
// IPv6 host gets brackets before its port, as in [::1]:4000, and outside Windows a COM name is
// shown with the device it stands for, numbered one lower, so COM3 is /dev/ttyS2. A device given
// by its path needs no such " is " explanation.
TEST(PbxctlMessages, FailuresInWordsAUserCanActOn) {
    CliOptions tde = Lan("10.0.0.5");
    tde.Model = 4;
    const struct {
        const char* Name;
        int Code;
        CliOptions Options;
        // Either the link's own code, as for an unknown host, or an errno value. ECANCELED stands
        // for the connect wait running out, so its system text must not reach the user. It is 0
        // where the link did open and the failure came afterwards.
        int LinkError;
        std::string Why;
        std::vector<std::string> Says;
        std::vector<std::string> DoesNotSay;
    } cases[] = {
        {"unknown host", pbx::crLinkNotOpen, Lan("pbx.invalid"), pbx::ErrorHostNotFound, "",
         {"host not found: pbx.invalid"}, {"error -2", "Unknown error"}},
        {"connect wait over", pbx::crLinkNotOpen, Lan("10.0.0.5"), ECANCELED, "",
         {"no answer from 10.0.0.5:35300 within 5 s"}, {"Operation canceled", "error 125"}},
        {"connect refused", pbx::crLinkNotOpen, Lan("::1", 4000), ECONNREFUSED, "",
         {"[::1]:4000 refused the connection"}, {}},
#ifdef _WIN32
        {"COM port missing", pbx::crLinkNotOpen, Serial("COM3"), ENOENT, "",
         {"the serial port COM3: No such file or directory"}, {" is "}},
#else
        {"COM port missing", pbx::crLinkNotOpen, Serial("COM3"), ENOENT, "",
         {"COM3 is /dev/ttyS2 here: No such file or directory"}, {}},
#endif
        {"device path missing", pbx::crLinkNotOpen, Serial("/dev/ttyUSB7"), ENOENT, "",
         {"/dev/ttyUSB7: No such file or directory"}, {" is "}},
        {"line in use", pbx::crLinkNotOpen, Serial("/dev/ttyUSB0"), EBUSY, "",
         {"/dev/ttyUSB0: the line is in use"}, {}},
        {"closed during login", pbx::crNoReply, Lan("10.0.0.5"), 0, "the PBX closed the connection",
         {"closed the connection"}, {"check the PBX model"}},
        {"no reply", pbx::crNoReply, Lan("10.0.0.5"), 0, "no reply within 8000 ms",
         {"no valid reply", "(no reply within 8000 ms)"}, {}},
        {"password refused", pbx::crRefused, tde, 0, "",
         {"refused the password", "the model decides how the password is coded", "KX-TDE100/200"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string text = ConnectFailureText(c.Code, c.Options, c.LinkError, c.Why);
        for (const auto& s : c.Says) EXPECT_NE(text.find(s), std::string::npos) << text;
        for (const auto& s : c.DoesNotSay) EXPECT_EQ(text.find(s), std::string::npos) << text;
    }
}

// ParseOptions over a command line given as words.
CliOptions Parse(std::vector<std::string> words) {
    // Parsing starts after the program name, so a word must stand in its place. Insert before
    // taking any pointer: the insertion moves the strings and would leave earlier pointers
    // dangling.
    words.insert(words.begin(), "pbxctl");
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which live until ParseOptions has returned.
    for (auto& w : words) argv.push_back(w.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(PbxctlOptions, LanAddressForms) {
    const struct {
        std::string Arg, Host;
        int Port;
    } cases[] = {
        {"[::1]:40001", "::1", 40001},          // as pbxsim prints it
        {"[::1]", "::1", 35300},
        {"::1", "::1", 35300},
        {"fe80::1%eth0", "fe80::1%eth0", 35300},
        {"[2001:db8::5]:35300", "2001:db8::5", 35300},
        {"192.168.1.1:4000", "192.168.1.1", 4000},
        {"192.168.1.1", "192.168.1.1", 35300},
        {"pbx.example:80", "pbx.example", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arg);
        CliOptions o = Parse({"--lan", c.Arg, "info"});
        EXPECT_EQ(o.Host, c.Host);
        EXPECT_EQ(o.Port, c.Port);
    }
    // In order: bracket not closed, text after the bracket, port missing, port above 65535, empty
    // host in brackets, empty host without them, nothing at all, and a name where brackets allow
    // only an address.
    for (const char* bad : {"[::1", "[::1]x", "[::1]:", "[::1]:99999", "[]:5", ":5", "", "[pbx]:5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Parse({"--lan", bad, "info"}), UsageError);
    }
}

// --line belongs to --serial and --usb-library to --usb. The two accepted command lines at the end
// use the same options with their own link, which shows that the combination is refused and not
// the option.
TEST(PbxctlOptions, OptionsOfAnotherLinkAreUsageErrors) {
    EXPECT_THROW(Parse({"--lan", "10.0.0.1", "--line", "19200,8N1", "info"}), UsageError);
    EXPECT_THROW(Parse({"--usb", "--line", "9600,8N1", "info"}), UsageError);
    EXPECT_THROW(Parse({"--serial", "COM1", "--usb-library", "x.so", "info"}), UsageError);
    EXPECT_NO_THROW(Parse({"--serial", "COM1", "--line", "19200,8N1", "info"}));
    EXPECT_NO_THROW(Parse({"--usb", "--usb-library", "x.so", "info"}));
}

// The same names go through both layers: SingleByteCodePageProblem returns an empty text for a
// usable page and the reason otherwise, and ParseOptions must accept or throw to match. "cp1253"
// shows that lower case is accepted.
TEST(PbxctlOptions, CodePagesMustBeSingleByteTables) {
    for (const char* good : {"CP1252", "CP1251", "CP1250", "ISO-8859-2", "KOI8-R", "cp1253"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(pbx::SingleByteCodePageProblem(good), "");
        EXPECT_NO_THROW(Parse({"--lan", "10.0.0.1", "--codepage", good, "info"}));
    }
    const struct {
        const char* Name;
        const char* Says;
    } bad[] = {
        {"UTF-16", "no single-byte code page"}, {"UCS-4", "no single-byte code page"},
        {"UTF-8", "no single-byte code page"},  {"SHIFT_JIS", "no single-byte code page"},
        {"UTF-7", "no single-byte code page"},  {"", "needs a code page name"},
        {"NO-SUCH-PAGE", "unknown code page 'NO-SUCH-PAGE'"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Name);
        EXPECT_NE(pbx::SingleByteCodePageProblem(c.Name).find(c.Says), std::string::npos)
            << pbx::SingleByteCodePageProblem(c.Name);
        EXPECT_THROW(Parse({"--lan", "10.0.0.1", "--codepage", c.Name, "info"}), UsageError);
    }
}

}  // namespace
}  // namespace pbxctl
