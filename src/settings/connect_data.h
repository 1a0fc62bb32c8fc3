#pragma once
// TConnectData: the connection settings that persist between runs (which
// link, the PBX model, the password, the serial line, the LAN address), kept
// in section "Connect" of the settings file.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace pbx {

class TIniFile;
class TKXTDAcomm;
class TPasswordStore;

// The dialog's texts and choice lists (comma lists; quoted items lose their quotes).
namespace connect_dlg {
inline constexpr std::string_view lancaptions = "Address,Port";
inline constexpr std::string_view rs232captions = "Port,Speed,Parity,Word length,Stop bits";
inline constexpr std::string_view rs232ports = "COM1,COM2,COM3,COM4,COM5,COM6,COM7,COM8";
inline constexpr std::string_view rs232speeds = "1200,2400,4800,9600,19200";
inline constexpr std::string_view rs232setupparity = "None,Odd,Even,Mark,Space";
inline constexpr std::string_view rs232setupword = "\"7 bits\",\"8 bits\"";
inline constexpr std::string_view rs232setupstop = "\"1 bit\",\"2 bits\"";
}  // namespace connect_dlg

// The items of a comma list, each trimmed and without its enclosing quotes.
std::vector<std::string> CommaItems(std::string_view list);
// Item `index` (0-based) of a comma list; empty outside it.
std::string CommaItem(std::string_view list, int index);
// The 0-based position of `item` in a comma list; -1 when absent.
int CommaIndex(std::string_view list, const std::string& item);

inline constexpr const char* ConnectSection = "Connect";

struct TConnectData {
    int ChannelId = 2;  // 0 LAN, 1 RS-232, 2 USB: the dialog's tab
    int PbxModelId = 1;
    std::string Password = "8052";
    int COMport = 1;  // 1 is COM1 (/dev/ttyS0 here); 0 none or a serial adapter
    // A serial adapter (/dev/ttyUSB0, /dev/ttyACM0) chosen in place of a COM
    // port; empty for COMport. Stored under its own key with COMport 0, so a
    // file written on Windows (COMport only) still reads, and Windows reads
    // ours as "no port chosen".
    std::string SerialDevice;
    int Speed = 3;     // index into 1200,2400,4800,9600,19200
    int Parity = 0;    // index into None,Odd,Even,Mark,Space
    int WordLen = 1;   // 7 bits, 8 bits
    int StopBits = 0;  // 1 bit, 2 bits
    std::string IPaddr = "192.168.1.1";
    int IPport = 35300;

    // Reads section "Connect": a missing key keeps its default; a value that
    // is no number or lies outside its list is replaced by the default and
    // named in the returned lines. A protected password is revealed through
    // the store; a plain one is taken as it is (PlainPasswordRead) and
    // protected at the next save.
    std::vector<std::string> Load(const TIniFile& file, const TPasswordStore& store);
    // Writes every key in the order of the file format; the password only in
    // its protected form. Throws std::runtime_error when it cannot be protected.
    void Save(TIniFile& file, const TPasswordStore& store) const;

    // The same on a file by name; Save writes the file (std::runtime_error on failure).
    std::vector<std::string> Load(const std::string& fileName, const TPasswordStore& store);
    void Save(const std::string& fileName, const TPasswordStore& store) const;

    bool PlainPasswordRead = false;
};

// Copies the settings the communication object connects with.
void CopyToComm(const TConnectData& settings, TKXTDAcomm& comm);

// Where the link of the settings leads, for messages: "192.168.1.1:35300",
// "COM1", "/dev/ttyUSB0", "USB".
std::string ConnectionPlace(const TConnectData& settings);

}  // namespace pbx
