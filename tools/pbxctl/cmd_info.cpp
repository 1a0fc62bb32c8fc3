// pbxctl info: log in, show the PBX's identity, log out.
#include <cstdio>

#include "commands.h"
#include "link/circular_pointer.h"

namespace pbxctl {
namespace {

int Info(Session& s) {
    auto& comm = s.Comm();
    std::printf("Firmware: %s\n", comm.FirmwareText.c_str());
    std::printf("PBX type: %s\n", pbx::HexDump(comm.PbxTypeReply).c_str());
    std::printf("Version: %s\n", pbx::HexDump(comm.VersionReply).c_str());
    return 0;
}

RegisterCommand reg("info", Info);

}  // namespace
}  // namespace pbxctl
