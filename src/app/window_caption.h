#pragma once
// The main window's caption: the product's name, then the PBX it works on
// ("pbxprog — KX-TDE600 at 192.168.1.1:35300"), or the programme file it
// works on without a PBX.
#include <string>

namespace pbx {

struct TConnectData;

struct TCaptionState {
    bool Connected = false;
    std::string Model;        // "KX-TDE600"
    std::string Place;        // "192.168.1.1:35300", "COM1", "USB"
    std::string OfflineFile;  // a programme file worked on without a PBX; empty when none
};

std::string MainWindowCaption(const TCaptionState& state);

// The caption's state for a connection made with these settings.
TCaptionState ConnectedCaptionState(const TConnectData& settings);

}  // namespace pbx
