#include "app/connection_state.h"

#include "protocol/CommKXTDA.h"

namespace pbx {

std::string TConnectionState::Text() const {
    switch (State) {
    case Connected: return "connected";
    case LinkLost: return "disconnected (link lost: " + Why + ")";
    case Offline: return "offline";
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
    if (!comm.LinkLost()) return {};
    return comm.LastError.empty() ? "the link was closed" : comm.LastError;
}

}  // namespace pbx
