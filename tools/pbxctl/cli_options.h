#pragma once
// Command-line options of pbxctl: the link, the model, where the password comes
// from, and the command with its own arguments and options.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"

namespace pbxctl {

struct CliOptions {
    int Channel = -1;  // 0 LAN, 1 RS-232, 2 USB; -1 none given
    std::string Host;  // LAN
    int Port = 35300;  // LAN
    std::string SerialDevice;
    // RS-232 line as indexes into 1200..19200, N/O/E/M/S, 7/8 data bits, 1/2
    // stop bits: 9600 8N1 unless --line says otherwise.
    int SpeedIndex = 3;
    int ParityIndex = 0;
    int WordLenIndex = 1;
    int StopBitsIndex = 0;
    std::string UsbLibrary;
    int Model = 1;
    std::string PasswordFile;
    std::string CodePage = "CP1252";
    bool Help = false;
    bool Version = false;
    std::string Command;
    std::vector<std::string> Args;             // the command's positional arguments
    std::map<std::string, std::string> Extra;  // command options such as --save FILE, --label TEXT
};

class UsageError : public std::exception {
public:
    explicit UsageError(std::string text) : Text(std::move(text)) {}
    const char* what() const noexcept override { return Text.c_str(); }

private:
    std::string Text;
};

// Parses argv; throws UsageError with a one-line reason.
CliOptions ParseOptions(int argc, char** argv);

// The text of `pbxctl --help`.
const char* UsageText();
// The text of `pbxctl COMMAND --help`: the command's lines of the help;
// nothing for a command that does not exist.
std::optional<std::string> CommandUsage(const std::string& command);

}  // namespace pbxctl
