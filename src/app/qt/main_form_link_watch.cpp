// The link watched while the window waits: a PBX that closed the connection,
// a serial line that went away or a USB device that was unplugged makes the
// state "disconnected (link lost: ...)" and the connect command Reconnect,
// without a word sent to the PBX.
#include "app/connection_state.h"
#include "app/qt/main_form.h"
#include "link/Pipe_abstract.h"

namespace pbx {

void TForm1::WatchLink() {
    if (!Connected) return;
    // In the middle of an exchange (a logout's wait runs this window too) the
    // exchange itself finds out.
    if (CommObj.Link() != nullptr && CommObj.Link()->Busy) return;
    if (OperationRunning()) {
        // The operation holds the link until it ends (its progress window may
        // wait for Close after a failure): the status says now what the
        // failure showed, and the link is closed when the operation ends.
        const std::string reason = LinkLostReason(CommObj);
        if (!reason.empty()) ShowLinkLost(reason);
        return;
    }
    const std::string reason = IdleLinkLostReason(CommObj);
    if (!reason.empty()) SetLinkLost(reason);
}

}  // namespace pbx
