#include "app/connection_state.h"

#include "link/Pipe_abstract.h"
#include "protocol/CommKXTDA.h"

namespace pbx {

std::string TConnectionState::Text() const {
    switch (State) {
    case Connected: return "connected";
    case LinkLost: return "disconnected (link lost: " + Why + ")";
    default: return "disconnected";
    }
}

std::string TConnectionState::CommandCaption() const {
    switch (State) {
    case Connected: return "Disconnect";
    case LinkLost: return "Reconnect";
    default: return "Connect";
    }
}

std::string LinkLostReason(const TKXTDAcomm& comm) {
    if (!comm.LoggedIn) return {};
    TPipe* link = comm.Link();
    const std::string& why = comm.LastError;
    if (link == nullptr || !link->Connected()) return why.empty() ? "the link was closed" : why;
    // A time-out with no reply: the PBX or the line is gone.
    if (why.rfind("no reply within", 0) == 0 || why.find("closed the connection") != std::string::npos) return why;
    return {};
}

}  // namespace pbx
