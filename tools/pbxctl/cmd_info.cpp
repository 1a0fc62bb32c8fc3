// pbxctl info: log in, show the PBX's identity, log out.
#include <cstdio>

#include "commands.h"
#include "link/circular_pointer.h"
#include "tsv_escape.h"

namespace pbxctl {
namespace {

int Info(Session& s) {
    auto& comm = s.Comm();
    // The firmware text is the PBX's own bytes: escaped, it can neither break
    // the line nor drive the terminal.
    std::printf("Firmware: %s\n", PbxBytesForTerminal(comm.FirmwareText).c_str());
    std::printf("PBX type: %s\n", pbx::HexDump(comm.PbxTypeReply).c_str());
    std::printf("Version: %s\n", pbx::HexDump(comm.VersionReply).c_str());
    // FirmwareText stays "???" when its query failed.
    const bool firmware = comm.FirmwareText != "???";
    if (firmware && !comm.PbxTypeReply.empty()) return 0;
    std::fprintf(stderr, "pbxctl: the PBX did not tell its %s\n",
                 !firmware && comm.PbxTypeReply.empty() ? "firmware and type" : firmware ? "type" : "firmware");
    return ExitLink;
}

RegisterCommand reg("info", Info);

}  // namespace
}  // namespace pbxctl
