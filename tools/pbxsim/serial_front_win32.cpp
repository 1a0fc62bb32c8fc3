// The RS-232 front needs a pseudo-terminal, which Windows has not: there the
// simulator serves the LAN only (pbxsim --help says so).
#include <stdexcept>

#include "serial_front.h"

namespace pbx::sim {

void ServeSerialLine(TPbxEngine&, std::function<void(const ByteString&)>&, const std::string&, int, bool, int, long) {
    throw std::runtime_error("--serial-link needs a pseudo-terminal and runs on Linux only; use --lan here");
}

}  // namespace pbx::sim
