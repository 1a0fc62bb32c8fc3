/*
 * Words the connection state for the main window and finds out whether the link is gone, after a
 * failed exchange or while idle; in both link checks an empty result means it still stands.
 */
#include "app/connection_state.h"

#include "link/Pipe_abstract.h"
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
    // The fallback keeps the result from being empty, which would read as a working link.
    return comm.LastError.empty() ? "the link was closed" : comm.LastError;
}

std::string IdleLinkLostReason(TKXTDAcomm& comm) {
    TPipe* link = comm.Link();
    if (link == nullptr) return "the link was closed";
    return link->StillThere() ? std::string() : link->LostText();
}

}  // namespace pbx
