#pragma once
// Why a connection failed, in words a user can act on: one set of texts for
// the main window and the command line.
#include <string>
#include <string_view>

namespace pbx {

struct TConnectData;

namespace main_texts {
inline constexpr std::string_view connectingmsg = "Connect..";
inline constexpr std::string_view firmwaremsg = "Firmware: ";
}  // namespace main_texts

// Where a connection went, as the user gave it.
struct TConnectPlace {
    int Channel = 0;           // chLan, chRS232 or chUsb
    std::string Host;          // LAN
    int Port = 0;              // LAN
    std::string SerialDevice;  // "COM3" or a device path; empty when none is chosen
    int Model = -1;            // index into PbxModelNames
    // Where the user changes the model, added to the password hint
    // (" (--model)" on the command line).
    std::string ModelSetting;
};

// What a Connect result other than 0 means and what to do about it, as a
// lower-case clause: linkError is the link's ErrorCode (0 when unknown), why
// the communication object's LastError.
std::string ConnectFailureWords(int code, const TConnectPlace& place, int linkError = 0, const std::string& why = "");

// The same as a sentence for the main window (settings as its dialog holds them).
std::string ConnectFailureText(int code, const TConnectData& settings, int linkError = 0, const std::string& why = "");

}  // namespace pbx
