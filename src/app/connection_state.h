#pragma once
// The connection state the main window shows (status bar, connect command):
// not connected, connected, connected before and then the link was lost, or
// working offline on a programme file (no link is open).
// After a lost link the views keep their unsent edits and the connect command
// becomes "Reconnect": it logs in again with the same settings.
#include <string>

namespace pbx {

class TKXTDAcomm;

class TConnectionState {
public:
    enum TKind { Disconnected, Connected, LinkLost, Offline };

    TKind Kind() const { return State; }
    const std::string& Reason() const { return Why; }
    bool IsConnected() const { return State == Connected; }

    void SetConnected() { State = Connected, Why.clear(); }
    void SetDisconnected() { State = Disconnected, Why.clear(); }
    void SetLinkLost(std::string reason) { State = LinkLost, Why = std::move(reason); }
    void SetOffline() { State = Offline, Why.clear(); }

    // "connected", "disconnected", "disconnected (link lost: the PBX closed the connection)", "offline".
    std::string Text() const;
    // The connect command's caption: "Connect", "Disconnect", "Reconnect".
    std::string CommandCaption() const;

private:
    TKind State = Disconnected;
    std::string Why;
};

// After a failed exchange: whether it shows that the link is gone (the PBX
// closed the connection, the serial line went away, no reply within the
// link's time-out), and the reason in the link's words; empty when the link
// still answers (the PBX refused a request) or nothing failed.
std::string LinkLostReason(const TKXTDAcomm& comm);

// While nothing is exchanged: whether the link to the PBX is gone, asked of
// the link without sending anything to the PBX (a closed socket, a serial
// line that hung up, a USB device no longer attached); the reason in the
// link's words, or empty while it is still there.
std::string IdleLinkLostReason(TKXTDAcomm& comm);

}  // namespace pbx
