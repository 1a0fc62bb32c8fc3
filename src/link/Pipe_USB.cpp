#include "link/Pipe_USB.h"

#include "protocol/CommKXTDA.h"

namespace pbx {

TPipeUSB::TPipeUSB() : Stub(std::make_unique<TKXTDAUSBstub>(DeviceName, PbxName)) {
    Timeout = 8000;
    ErrorCode = 0;
}

TPipeUSB::~TPipeUSB() {
    // A device still open would keep calling back into this link from the
    // library's thread, and the library is unloaded with the stub: close first.
    if (DeviceOpen) Close();
    Stub.reset();
}

bool TPipeUSB::Open() {
    ErrorCode = 0;
    ClosedAfterOpen = false;
    if (!Stub->Loaded()) {
        ErrorCode = UsbErrorNotLoaded;
        return false;
    }
    int32_t count = 0;
    Stub->Enumerate(count);
    if (count > 0 && Stub->OpenUsb() == 0) {
        DeviceOpen = true;
        Stub->SetOnReceive([this](intptr_t first, const uint8_t* data, int32_t n, intptr_t fourth, intptr_t fifth) {
            Receive(first, data, n, fourth, fifth);
        });
        return true;
    }
    ErrorCode = UsbErrorNoPbx;
    return false;
}

void TPipeUSB::Close() {
    if (!Stub) return;
    Stub->ClearOnReceive();
    Stub->CloseUsb();
    if (DeviceOpen) ClosedAfterOpen = true;
    DeviceOpen = false;
}

bool TPipeUSB::Connected() { return Stub && Stub->Loaded() && !ClosedAfterOpen; }

bool TPipeUSB::StillThere() {
    if (!Connected() || !DeviceOpen) return false;
    int32_t count = 0;
    // A driver that cannot enumerate now says nothing about the device: it counts as there.
    if (Stub->Enumerate(count) != 0) return true;
    return count > 0;
}

bool TPipeUSB::Send(const ByteString& data) { return Connected() && Stub->SendBytes(data) == 0; }

void TPipeUSB::Receive(intptr_t, const uint8_t* data, int32_t count, intptr_t, intptr_t) {
    if (count > 0 && data) {
        StoreReceived(ByteString(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count)));
    } else {
        DataEvent.SetEvent();  // an empty delivery still wakes the waiting side
    }
}

void RegisterUsbChannel() {
    TKXTDAcomm::RegisterChannel(chUsb, [](TKXTDAcomm&, int) -> std::unique_ptr<TPipe> {
        return std::make_unique<TPipeUSB>();
    });
}

namespace {
// Registered at start-up whenever this unit is part of the program.
[[maybe_unused]] const bool Registered = (RegisterUsbChannel(), true);
}  // namespace

}  // namespace pbx
