#include "session.h"

#include <cstdio>
#include <cerrno>
#include <cstring>

#include <netdb.h>

#include "link/KXTDA_USB.h"
#include "link/Pipe_RS232.h"
#include "link/Pipe_USB.h"
#include "link/Pipe_abstract.h"
#include "link/serial_port_posix.h"
#include "link/socket_posix.h"
#include "settings/pbx_models.h"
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
    if (!options.UsbLibrary.empty()) pbx::TKXTDAUSBstub::SetLibraryName(options.UsbLibrary);
}

Session::~Session() {
    if (CommObject.LoggedIn) CommObject.Disconnect();
}

int Session::Open(const std::string& password) {
    int code = CommObject.Connect(password, Opts.Channel);
    if (code != pbx::crConnected) {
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
    if (!comm.LastError.empty())
        std::fprintf(stderr, "pbxctl: %s%s\n", step.empty() ? "" : (step + ": ").c_str(), comm.LastError.c_str());
    if (!comm.PartlyWritten.empty()) {
        std::string table = step.rfind("Send ", 0) == 0 ? step.substr(5) : std::string();
        std::fprintf(stderr,
                     "pbxctl: the PBX's %s (block %s) may now be partly written: send it again before you rely on it\n",
                     table.empty() ? "table" : (table + " table").c_str(), pbx::HexDump(comm.PartlyWritten).c_str());
    }
}

namespace {

// Why a LAN link did not open, from the link's error number.
std::string LanOpenFailure(const CliOptions& o, int linkError) {
    const std::string where = (o.Host.find(':') != std::string::npos ? "[" + o.Host + "]" : o.Host) + ":" +
                              std::to_string(o.Port);
    if (linkError == pbx::ErrorHostNotFound) return "host not found: " + o.Host + " (check the PBX's address)";
    if (linkError < 0) return "the address " + o.Host + " cannot be resolved: " + ::gai_strerror(linkError);
    if (linkError == 0 || linkError == ECANCELED || linkError == ETIMEDOUT)
        return "no answer from " + where + " within 5 s: check the address, the cable and that the PBX is on";
    if (linkError == ECONNREFUSED)
        return where + " refused the connection: check the port and that the PBX is on";
    return "the connection to " + where + " failed: " + std::strerror(linkError);
}

// Why the serial line did not open: names "COMn" with the device they stand for.
std::string SerialOpenFailure(const CliOptions& o, int linkError) {
    const std::string device = pbx::SerialDevicePath(o.SerialDevice);
    std::string name = o.SerialDevice;
    if (device.empty()) return o.SerialDevice + " is no serial port here";
    if (device != o.SerialDevice) name = o.SerialDevice + " is " + device + " here";
    if (linkError == EBUSY) return name + ": the line is in use (another program has it open)";
    if (linkError == EACCES) return name + ": " + std::strerror(linkError) + " (is this user in the dialout group?)";
    if (linkError == 0) return name + ": the line did not open";
    return name + ": " + std::strerror(linkError);
}

}  // namespace

std::string ConnectFailureText(int code, const CliOptions& o, int linkError, const std::string& why) {
    std::string where = o.Channel == 0   ? o.Host + ":" + std::to_string(o.Port)
                        : o.Channel == 1 ? o.SerialDevice
                                         : "USB (" + pbx::TKXTDAUSBstub::LibraryName() + ")";
    switch (code) {
        case pbx::crLinkNotOpen:
            if (o.Channel == 0) return LanOpenFailure(o, linkError);
            if (o.Channel == 1) return SerialOpenFailure(o, linkError);
            if (o.Channel == 2 && linkError == pbx::UsbErrorNotLoaded)
                return "the USB driver library could not be loaded (error 10): " + pbx::TKXTDAUSBstub::LoadError();
            if (o.Channel == 2 && linkError == pbx::UsbErrorNoPbx)
                return "no PBX attached to " + where + ", or the driver would not open it (error 30)";
            return "the link to " + where + " did not open" +
                   (linkError ? " (" + std::string(std::strerror(linkError)) + ")" : std::string()) +
                   ": check the cable and that the PBX is on";
        case pbx::crNoReply:
            if (why == "the PBX closed the connection") return "the PBX at " + where + " closed the connection during the login";
            return "no valid reply from the PBX at " + where + " to the login" + (why.empty() ? "" : " (" + why + ")") +
                   ": check the PBX model and the link";
        case pbx::crRefused:
            return "the PBX at " + where + " refused the password; the model decides how the password is coded: is " +
                   std::string(o.Model >= 0 && o.Model < 7 ? pbx::PbxModelNames[o.Model] : "?") +
                   " (--model) the PBX's model?";
        case pbx::crDsrOff:
            return "DSR is off on " + where + ": check the serial cable and that the PBX is on";
        default:
            return "connecting to " + where + " failed (code " + std::to_string(code) + ")";
    }
}

}  // namespace pbxctl
