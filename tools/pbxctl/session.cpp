/*
 * Holds one connection to the PBX from set-up to logout. The constructor only copies the options
 * into the communication object and registers the links; Open does the connecting and explains a
 * failure, and the destructor logs out. ReportFailure reads the last error from the same object,
 * so it has to run while the session still exists.
 */
#include "session.h"

#include <cstdio>

#include "app/connect_messages.h"
#include "link/KXTDA_USB.h"
#include "link/Pipe_RS232.h"
#include "link/Pipe_USB.h"
#include "cli_progress.h"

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
    // Without the option the stub keeps the library name it already has.
    if (!options.UsbLibrary.empty()) pbx::TKXTDAUSBstub::SetLibraryName(options.UsbLibrary);
}

Session::~Session() {
    // After a refused or failed login there is no session to end.
    if (CommObject.LoggedIn) CommObject.Disconnect();
}

int Session::Open(const std::string& password) {
    int code = CommObject.Connect(password, Opts.Channel);
    if (code != pbx::crConnected) {
        // There may be no link object after a failed Connect; 0 then stands for no link error.
        int linkError = CommObject.Link() ? CommObject.Link()->ErrorCode.load() : 0;
        std::fprintf(stderr, "pbxctl: %s\n", ConnectFailureText(code, Opts, linkError, CommObject.LastError).c_str());
    } else {
        // A failure of the identity queries stays for info to report.
        if (CommObject.FirmwareText != "???" && !CommObject.PbxTypeReply.empty()) CommObject.LastError.clear();
    }
    return code;
}

void ReportFailure(Session& session) {
    pbx::TKXTDAcomm& comm = session.Comm();
    const std::string& step = CliProgress::LastFailedStep();
    // Prints nothing when no reason was recorded, and puts the failed progress step in front when
    // there is one.
    if (!comm.LastError.empty())
        std::fprintf(stderr, "pbxctl: %s%s\n", step.empty() ? "" : (step + ": ").c_str(), comm.LastError.c_str());
}

std::string ConnectFailureText(int code, const CliOptions& o, int linkError, const std::string& why) {
    pbx::TConnectPlace place;
    place.Channel = o.Channel;
    place.Host = o.Host;
    place.Port = o.Port;
    place.SerialDevice = o.SerialDevice;
    place.Model = o.Model;
    place.ModelSetting = " (--model)";
    return pbx::ConnectFailureWords(code, place, linkError, why);
}

}  // namespace pbxctl
