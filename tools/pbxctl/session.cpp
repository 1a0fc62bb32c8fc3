#include "session.h"

#include <cstdio>
#include <cstring>

#include "link/KXTDA_USB.h"
#include "link/Pipe_RS232.h"
#include "link/Pipe_USB.h"
#include "link/Pipe_abstract.h"

namespace pbxctl {

Session::Session(const CliOptions& options) : Opts(options) {
    CommObject.PbxModel = options.Model;
    CommObject.IpAddress = options.Host;
    CommObject.IpPort = options.Port;
    // The serial and USB links, registered here so that they are part of the program.
    pbx::RegisterRS232Channel();
    pbx::RegisterUsbChannel();
    CommObject.SerialDevice = options.SerialDevice;
    CommObject.SpeedIndex = options.SpeedIndex;
    CommObject.ParityIndex = options.ParityIndex;
    CommObject.WordLenIndex = options.WordLenIndex;
    CommObject.StopBitsIndex = options.StopBitsIndex;
    if (!options.UsbLibrary.empty()) pbx::TKXTDAUSBstub::SetLibraryName(options.UsbLibrary);
}

Session::~Session() {
    if (CommObject.LoggedIn) CommObject.Disconnect();
}

int Session::Open(const std::string& password) {
    int code = CommObject.Connect(password, Opts.Channel);
    if (code != pbx::crConnected) {
        int linkError = CommObject.Link() ? CommObject.Link()->ErrorCode.load() : 0;
        std::fprintf(stderr, "pbxctl: %s\n", ConnectFailureText(code, Opts, linkError).c_str());
    }
    return code;
}

std::string ConnectFailureText(int code, const CliOptions& o, int linkError) {
    std::string where = o.Channel == 0   ? o.Host + ":" + std::to_string(o.Port)
                        : o.Channel == 1 ? o.SerialDevice
                                         : "USB (" + pbx::TKXTDAUSBstub::LibraryName() + ")";
    switch (code) {
        case pbx::crLinkNotOpen:
            if (o.Channel == 2 && linkError == pbx::UsbErrorNotLoaded)
                return "the USB driver library could not be loaded (error 10): " + pbx::TKXTDAUSBstub::LoadError();
            if (o.Channel == 2 && linkError == pbx::UsbErrorNoPbx)
                return "no PBX attached to " + where + ", or the driver would not open it (error 30)";
            return "the link to " + where + " did not open" +
                   (linkError ? " (error " + std::to_string(linkError) + ": " + std::strerror(linkError) + ")" : std::string()) +
                   ": check the address, the cable and that the PBX is on";
        case pbx::crNoReply:
            return "no valid reply from the PBX at " + where + " to the login: check the PBX model and the link";
        case pbx::crRefused:
            return "the PBX at " + where + " refused the password";
        case pbx::crDsrOff:
            return "DSR is off on " + where + ": check the serial cable and that the PBX is on";
        default:
            return "connecting to " + where + " failed (code " + std::to_string(code) + ")";
    }
}

}  // namespace pbxctl
