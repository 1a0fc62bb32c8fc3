/*
 * Turns a failed connect's result code, the link's error number and the protocol's last error into
 * advice for the user. ConnectFailureWords picks the text by code and, for a link that did not
 * open, by channel, with helpers for LAN and serial. ConnectFailureText fills a TConnectPlace from
 * the settings, calls it and makes a sentence of the clause.
 */
#include "app/connect_messages.h"

#include <cerrno>
#include <cstring>

#include "link/KXTDA_USB.h"
#include "link/Pipe_USB.h"
#include "link/serial_port.h"
#include "link/socket.h"
#include "platform/file_ops.h"
#include "protocol/CommKXTDA.h"
#include "settings/connect_data.h"
#include "settings/pbx_models.h"

namespace pbx {

namespace {

// A host with a colon in it, as an IPv6 address has, gets square brackets, so that the port's
// colon stays distinct.
std::string LanPlace(const TConnectPlace& p) {
    return (p.Host.find(':') != std::string::npos ? "[" + p.Host + "]" : p.Host) + ":" + std::to_string(p.Port);
}

// Why a LAN link did not open, from the link's error number.
std::string LanOpenFailure(const TConnectPlace& p, int linkError) {
    const std::string where = LanPlace(p);
    // Tested before the sign check, so that this one case gets its own advice. After it, negative
    // numbers go to the resolver's texts, 0 means unknown and is worded as no answer, and the rest
    // are system error numbers.
    if (linkError == ErrorHostNotFound) return "host not found: " + p.Host + " (check the PBX's address)";
    if (linkError < 0) return "the address " + p.Host + " cannot be resolved: " + ResolverErrorText(linkError);
    if (linkError == 0 || linkError == ECANCELED || linkError == ETIMEDOUT)
        return "no answer from " + where + " within 5 s: check the address, the cable and that the PBX is on";
    if (linkError == ECONNREFUSED) return where + " refused the connection: check the port and that the PBX is on";
    return "the connection to " + where + " failed: " + SystemErrorText(linkError);
}

// Why the serial line did not open: names "COMn" with the device it stands for.
std::string SerialOpenFailure(const TConnectPlace& p, int linkError) {
    if (p.SerialDevice.empty()) return "no serial port is chosen";
    const std::string device = SerialDevicePath(p.SerialDevice);
    // SerialDevicePath gives an empty path for a name it cannot place, which is told apart from no
    // choice at all.
    if (device.empty()) return p.SerialDevice + " is no serial port here";
    std::string name = "the serial port " + p.SerialDevice;
    // If COM3 stands for /dev/ttyUSB0, the text begins "the serial port COM3 is /dev/ttyUSB0
    // here"; a device path given directly is not repeated.
    if (device != p.SerialDevice) name += " is " + device + " here";
    if (linkError == EBUSY) return name + ": the line is in use (another program has it open)";
    if (linkError == EACCES) return name + ": " + SystemErrorText(linkError) + " (is this user in the dialout group?)";
    // With no error number there is no system text to quote.
    if (linkError == 0) return name + ": the line did not open";
    return name + ": " + SystemErrorText(linkError);
}

std::string Where(const TConnectPlace& p) {
    switch (p.Channel) {
        case chLan: return LanPlace(p);
        case chRS232: return p.SerialDevice;
        default: return "USB (" + TKXTDAUSBstub::LibraryName() + ")";
    }
}

}  // namespace

std::string ConnectFailureWords(int code, const TConnectPlace& p, int linkError, const std::string& why) {
    const std::string where = Where(p);
    switch (code) {
        // LAN and serial return from their own helpers, so the tests after them deal with the USB
        // library's error numbers.
        case crLinkNotOpen:
            if (p.Channel == chLan) return LanOpenFailure(p, linkError);
            if (p.Channel == chRS232) return SerialOpenFailure(p, linkError);
            if (linkError == UsbErrorNotLoaded)
                return "the USB driver library could not be loaded (error 10): " + TKXTDAUSBstub::LoadError();
            if (linkError == UsbErrorNoPbx)
                return "no PBX attached to " + where + ", or the driver would not open it (error 30)";
            // Only a positive number is looked up as a system error; otherwise the bracketed part
            // is left out.
            return "the link to " + where + " did not open" +
                   (linkError > 0 ? " (" + std::string(SystemErrorText(linkError)) + ")" : std::string()) +
                   ": check the cable and that the PBX is on";
        // The comparison is with the exact wording of the last error: if that wording changes
        // where it is set, this case falls through to the general text, which quotes it in
        // brackets.
        case crNoReply:
            // A PBX serves one programming session: it closes a second client's login.
            if (why == "the PBX closed the connection")
                return "the PBX at " + where +
                       " closed the connection during the login: another programming session may be active";
            return "no valid reply from the PBX at " + where + " to the login" + (why.empty() ? "" : " (" + why + ")") +
                   ": check the PBX model and the link";
        case crRefused:
            // Model indexes 0 to 6 have a name; others, such as the default -1, print "?".
            // ModelSetting is appended directly, so it must bring its own leading space.
            return "the PBX at " + where + " refused the password; the model decides how the password is coded: is " +
                   std::string(p.Model >= 0 && p.Model < 7 ? PbxModelNames[p.Model] : "?") + p.ModelSetting +
                   " the PBX's model?";
        case crDsrOff: return "DSR is off on " + where + ": check the serial cable and that the PBX is on";
        default: return "connecting to " + where + " failed (code " + std::to_string(code) + ")";
    }
}

std::string ConnectFailureText(int code, const TConnectData& s, int linkError, const std::string& why) {
    TConnectPlace place;
    place.Channel = s.ChannelId;
    place.Host = s.IPaddr;
    place.Port = s.IPport;
    // A named device wins over the port number: COMport 3 alone gives "COM3", and a number below 1
    // leaves the place empty, which is reported as no port chosen.
    place.SerialDevice = !s.SerialDevice.empty() ? s.SerialDevice : s.COMport >= 1 ? "COM" + std::to_string(s.COMport) : "";
    place.Model = s.PbxModelId;
    place.ModelSetting = " (the PBX model in the connection settings)";
    std::string text = ConnectFailureWords(code, place, linkError, why);
    if (code == crLinkNotOpen && s.ChannelId == chRS232 && place.SerialDevice.empty())
        text += ": choose one on the RS232 tab";
    // A sentence: a capital first letter and a closing stop.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    // The refused-password text already ends in a question mark and keeps it.
    if (!text.empty() && text.back() != '?' && text.back() != '.') text += '.';
    return text;
}

}  // namespace pbx
