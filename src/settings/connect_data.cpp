/*
 * Moves the connection settings between section "Connect" of a settings file and a TConnectData,
 * checking each number on the way in. Load starts from the values the object already holds, takes
 * over those the file gives in range and returns a line for each value it refuses, so bad input
 * does not throw. Save changes a TIniFile in memory; only the overload that takes a file name puts
 * it on disk. The comma-list helpers split the choice lists, and the last two functions pass the
 * settings to the link object and to messages.
 */
#include "settings/connect_data.h"

#include <stdexcept>

#include "protocol/CommKXTDA.h"
#include "settings/ini_file.h"
#include "settings/password_vault.h"
#include "settings/pbx_models.h"

namespace pbx {
namespace {

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// One integer key: absent keeps the default; no number, or outside [low, high]
// (high < 0: no upper bound), gives the default and a line saying so.
void ReadBounded(const TIniFile& file, const char* key, int& field, int low, int high, std::string_view meaning,
                 std::vector<std::string>& problems) {
    // The value the field holds at the call is the default, so it must be set before reading.
    const int def = field;
    const auto text = file.Read(ConnectSection, key);
    if (!text) return;
    const auto value = ParseInteger(*text);
    if (value && *value >= low && (high < 0 || *value <= high)) {
        field = *value;
        return;
    }
    // With Speed=7 in the file the line reads: Speed="7" is out of range (0 to 4 for
    // 1200,2400,4800,9600,19200); the default 3 is used. A number too big for int counts as "not a
    // number".
    problems.push_back(std::string(key) + "=\"" + *text + "\" is " + (value ? "out of range" : "not a number") +
                       " (" + std::string(meaning) + "); the default " + std::to_string(def) + " is used");
}

std::string ListMeaning(std::string_view list) {
    const auto n = CommaItems(list).size();
    return "0 to " + std::to_string(n - 1) + " for " + std::string(list);
}

}  // namespace

std::vector<std::string> CommaItems(std::string_view list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // With <= a comma at the end still yields a last, empty item, and an empty list yields one
    // empty item rather than none.
    while (start <= list.size()) {
        // A quoted item may hold commas; its quotes go.
        std::string item;
        std::size_t pos = start;
        while (pos < list.size() && (list[pos] == ' ')) ++pos;
        if (pos < list.size() && list[pos] == '"') {
            const auto close = list.find('"', pos + 1);
            // Without a closing quote the item runs to the end of the list.
            item = std::string(list.substr(pos + 1, (close == std::string_view::npos ? list.size() : close) - pos - 1));
            pos = close == std::string_view::npos ? list.size() : close + 1;
            // Whatever stands between the closing quote and the next comma is dropped.
            const auto comma = list.find(',', pos);
            items.push_back(item);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
            continue;
        }
        const auto comma = list.find(',', start);
        items.push_back(Trimmed(list.substr(start, (comma == std::string_view::npos ? list.size() : comma) - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string CommaItem(std::string_view list, int index) {
    const auto items = CommaItems(list);
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : std::string();
}

// Compares exactly, case included, and the first match counts: "8 bits" in the word length list
// gives 1, as CommaItems has already taken the quotes off.
int CommaIndex(std::string_view list, const std::string& item) {
    const auto items = CommaItems(list);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == item) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> TConnectData::Load(const TIniFile& file, const TPasswordStore& store) {
    std::vector<std::string> problems;
    ReadBounded(file, "ChannelId", ChannelId, 0, 2, "0 LAN, 1 RS232, 2 USB", problems);
    ReadBounded(file, "PbxModelId", PbxModelId, 0, static_cast<int>(PbxModelNames.size()) - 1,
                "0 to 6 for the PBX models", problems);
    // Any port number reads (COM9 shows no port); only a negative one is wrong.
    ReadBounded(file, "COMport", COMport, 0, -1, "1 for COM1", problems);
    // The upper bounds are written out by hand and must follow the lists: five speeds make 0 to 4.
    ReadBounded(file, "Speed", Speed, 0, 4, ListMeaning(connect_dlg::rs232speeds), problems);
    ReadBounded(file, "Parity", Parity, 0, 4, ListMeaning(connect_dlg::rs232setupparity), problems);
    ReadBounded(file, "WordLen", WordLen, 0, 1, "0 for 7 bits, 1 for 8 bits", problems);
    ReadBounded(file, "StopBits", StopBits, 0, 1, "0 for 1 bit, 1 for 2 bits", problems);
    ReadBounded(file, "IPport", IPport, 1, 65535, "a TCP port, 1 to 65535", problems);
    IPaddr = Trimmed(file.ReadString(ConnectSection, "IPaddr", IPaddr));
    SerialDevice = Trimmed(file.ReadString(ConnectSection, "SerialDevice", SerialDevice));
    // A refused path is cleared, so ConnectionPlace falls back to the COM number.
    if (!SerialDevice.empty() && SerialDevice[0] != '/') {
        problems.push_back("SerialDevice=\"" + SerialDevice + "\" is not the path of a device; it is ignored");
        SerialDevice.clear();
    }
    if (const auto stored = file.Read(ConnectSection, "Password")) {
        std::string why;
        // Without a Password key both the password and this flag stay as they were.
        PlainPasswordRead = !IsProtectedValue(*stored);
        if (const auto plain = store.Reveal(*stored, why)) {
            Password = *plain;
        } else {
            // An unreadable password becomes empty; keeping the earlier value would make it look
            // like the one from the file.
            Password.clear();
            problems.push_back("the stored password could not be read (" + why + "); enter it again");
        }
    }
    return problems;
}

void TConnectData::Save(TIniFile& file, const TPasswordStore& store) const {
    // Protect can throw, so it runs before any key is written and a failure leaves the file object
    // unchanged.
    file.WriteString(ConnectSection, "Password", store.Protect(Password));
    file.WriteInteger(ConnectSection, "ChannelId", ChannelId);
    file.WriteInteger(ConnectSection, "PbxModelId", PbxModelId);
    file.WriteInteger(ConnectSection, "COMport", COMport);
    file.WriteInteger(ConnectSection, "Speed", Speed);
    file.WriteInteger(ConnectSection, "Parity", Parity);
    file.WriteInteger(ConnectSection, "WordLen", WordLen);
    file.WriteInteger(ConnectSection, "StopBits", StopBits);
    file.WriteString(ConnectSection, "IPaddr", IPaddr);
    file.WriteInteger(ConnectSection, "IPport", IPport);
    file.WriteString(ConnectSection, "SerialDevice", SerialDevice);
}

std::vector<std::string> TConnectData::Load(const std::string& fileName, const TPasswordStore& store) {
    const TIniFile file(fileName);
    return Load(file, store);
}

void TConnectData::Save(const std::string& fileName, const TPasswordStore& store) const {
    // The existing file is read first so that its other sections are there when UpdateFile
    // rewrites the whole file.
    TIniFile file(fileName);
    Save(file, store);
    file.UpdateFile();
}

void CopyToComm(const TConnectData& s, TKXTDAcomm& comm) {
    // List positions are passed on as indices, not as speeds or bit counts; ChannelId and Password
    // are not copied here.
    comm.PbxModel = s.PbxModelId;
    comm.ComPort = s.COMport;
    comm.SerialDevice = s.SerialDevice;
    comm.SpeedIndex = s.Speed;
    comm.ParityIndex = s.Parity;
    comm.WordLenIndex = s.WordLen;
    comm.StopBitsIndex = s.StopBits;
    comm.IpAddress = s.IPaddr;
    comm.IpPort = s.IPport;
}

std::string ConnectionPlace(const TConnectData& s) {
    switch (s.ChannelId) {
        case chLan: return s.IPaddr + ":" + std::to_string(s.IPport);
        case chRS232: return !s.SerialDevice.empty() ? s.SerialDevice : "COM" + std::to_string(s.COMport);
        default: return "USB";
    }
}

}  // namespace pbx
