/*
 * Builds the main window's title from a small state struct, and that struct from the connection
 * settings. The two functions meet in Place: the text "USB" set by one is what the other compares
 * to choose "on" over "at".
 */
#include "app/window_caption.h"

#include "protocol/CommKXTDA.h"
#include "settings/connect_data.h"
#include "settings/pbx_models.h"

namespace pbx {

std::string MainWindowCaption(const TCaptionState& state) {
    std::string caption = "pbxprog";
    if (state.Connected) {
        caption += " \u2014 " + state.Model;
        if (!state.Place.empty()) caption += (state.Place == "USB" ? " on " : " at ") + state.Place;
    } else if (!state.OfflineFile.empty()) {
        caption += " (offline: " + state.OfflineFile + ")";
    }
    return caption;
}

TCaptionState ConnectedCaptionState(const TConnectData& s) {
    TCaptionState state;
    state.Connected = true;
    // An id outside the name table shows as "PBX" instead of indexing past its end.
    state.Model = s.PbxModelId >= 0 && s.PbxModelId < static_cast<int>(PbxModelNames.size())
                      ? std::string(PbxModelNames[static_cast<size_t>(s.PbxModelId)])
                      : "PBX";
    switch (s.ChannelId) {
    case chLan:
        // An IPv6 address has colons of its own, so brackets set it apart from the port.
        state.Place = (s.IPaddr.find(':') != std::string::npos ? "[" + s.IPaddr + "]" : s.IPaddr) + ":" +
                      std::to_string(s.IPport);
        break;
    case chRS232:
        // A named device wins over the number; without one, COMport 3 gives "COM3".
        state.Place = !s.SerialDevice.empty() ? s.SerialDevice : "COM" + std::to_string(s.COMport);
        break;
    default: state.Place = "USB"; break;
    }
    return state;
}

}  // namespace pbx
