#include "session.h"

#include <cstdio>

namespace pbxctl {

Session::Session(const CliOptions& options) : Opts(options) {
    CommObject.PbxModel = options.Model;
    CommObject.IpAddress = options.Host;
    CommObject.IpPort = options.Port;
}

Session::~Session() {
    if (CommObject.LoggedIn) CommObject.Disconnect();
}

int Session::Open(const std::string& password) {
    int code = CommObject.Connect(password, Opts.Channel);
    if (code != pbx::crConnected) std::fprintf(stderr, "pbxctl: %s\n", ConnectFailureText(code, Opts).c_str());
    return code;
}

std::string ConnectFailureText(int code, const CliOptions& o) {
    std::string where = o.Channel == 0   ? o.Host + ":" + std::to_string(o.Port)
                        : o.Channel == 1 ? o.SerialDevice
                                         : std::string("USB");
    switch (code) {
        case pbx::crLinkNotOpen:
            return "the link to " + where + " did not open: check the address, the cable and that the PBX is on";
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
