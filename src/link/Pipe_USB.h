#pragma once
// TPipeUSB: the USB link (channel 2), through the PBX maker's driver library
// (TKXTDAUSBstub). Received bytes come back through the library's callback on
// the library's own thread and go straight into the receive ring. Frames travel
// without fill or prefix, and the time-out counts from each send only.
#include <cstdint>
#include <memory>

#include "link/KXTDA_USB.h"
#include "link/Pipe_abstract.h"

namespace pbx {

// ErrorCode values of the USB link.
inline constexpr int UsbErrorNotLoaded = 10;  // the library is missing or incomplete
inline constexpr int UsbErrorNoPbx = 30;      // no PBX attached, or the library would not open it

class TPipeUSB : public TPipe {
public:
    static constexpr const char* DeviceName = "USB\\VID_04DA&PID_1680";
    static constexpr const char* PbxName = "KX-TDA100/200_1";

    // Creates the stub, which loads the library. Throws std::runtime_error
    // while another stub exists.
    TPipeUSB();
    ~TPipeUSB() override;

    bool Open() override;
    void Close() override;
    // The library is loaded (whether or not a PBX is attached), and the
    // device was not closed since it was opened: a closed link takes no logout.
    bool Connected() override;
    bool Send(const ByteString& data) override;
    // The device is open and the driver still counts a PBX attached (its
    // enumeration sends nothing to the PBX): an unplugged PBX is not counted.
    bool StillThere() override;
    std::string LostText() const override { return "the USB link to the PBX was lost"; }

    // The receive routine: stores the bytes into the ring and sets DataEvent,
    // without restarting the time-out.
    void Receive(intptr_t first, const uint8_t* data, int32_t count, intptr_t fourth, intptr_t fifth);

    std::unique_ptr<TKXTDAUSBstub> Stub;

private:
    bool DeviceOpen = false;
    bool ClosedAfterOpen = false;
};

// Registers the USB link as channel 2 of the communication object. Safe to
// call more than once.
void RegisterUsbChannel();

}  // namespace pbx
