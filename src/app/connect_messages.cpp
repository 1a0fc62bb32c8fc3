#include "app/connect_messages.h"

#include <cstring>

#include "link/KXTDA_USB.h"
#include "link/Pipe_USB.h"
#include "link/serial_port.h"
#include "protocol/CommKXTDA.h"
#include "settings/connect_data.h"

namespace pbx {

std::string ConnectFailureText(int code, const TConnectData& s, int linkError) {
    const std::string where = ConnectionPlace(s);
    const std::string why = linkError > 0 && linkError < 200 ? std::string(" (") + std::strerror(linkError) + ")" : "";
    switch (code) {
        case crLinkNotOpen:
            if (s.ChannelId == chLan)
                return "The PBX at " + where + " could not be reached" + why +
                       ": check the address and port in the connection settings and that the PBX is on.";
            if (s.ChannelId == chRS232) {
                std::string device = where;
                if (s.SerialDevice.empty() && s.COMport >= 1) device += " (" + SerialPortName(s.COMport) + ")";
                if (s.SerialDevice.empty() && s.COMport < 1) return "No serial port is chosen: choose one on the RS232 tab.";
                return "The serial port " + device + " could not be opened" + why + ": check the port and the cable.";
            }
            if (linkError == UsbErrorNotLoaded)
                return "The USB driver library could not be loaded: " + TKXTDAUSBstub::LoadError();
            return "No PBX was found on USB: check the cable and that the PBX is on.";
        case crNoReply:
            return "The PBX at " + where + " gave no valid reply to the login: check the PBX model and the link settings.";
        case crRefused: return "The PBX refused the password.";
        case crDsrOff: return "DSR is off on " + where + ": check the serial cable and that the PBX is on.";
        default: return "Connecting to " + where + " failed (code " + std::to_string(code) + ").";
    }
}

}  // namespace pbx
