#pragma once
// TKXTDAUSBstub: the PBX maker's USB driver library, loaded at run time by name,
// with its four functions and the receive callback. At most one stub exists at
// a time; the library stays loaded while it does.
#include <cstdint>
#include <functional>
#include <string>

#include "link/byte_string.h"

// The library's calling conventions: its functions use the standard Windows
// convention, the receive callback the C one; elsewhere both are the platform's C.
#ifdef _WIN32
#define KXTDAUSB_API __stdcall
#define KXTDAUSB_CALLBACK __cdecl
#else
#define KXTDAUSB_API
#define KXTDAUSB_CALLBACK
#endif

extern "C" {
// Received bytes: the second value is their address, the third their count; the
// others are the library's own.
typedef void(KXTDAUSB_CALLBACK* KXTDAUSB_ReceiveProc)(intptr_t first, const uint8_t* data, int32_t count,
                                                      intptr_t fourth, intptr_t fifth);
// Results: 0 means success.
typedef int32_t(KXTDAUSB_API* KXTDAUSB_EnumPBXProc)(const char* deviceName, int32_t* count, void** makers,
                                                    void** models);
typedef int32_t(KXTDAUSB_API* KXTDAUSB_OpenProc)(const char* deviceName, KXTDAUSB_ReceiveProc callback,
                                                 int32_t* deviceHandle, int32_t* openInfo, const char* pbxName);
typedef int32_t(KXTDAUSB_API* KXTDAUSB_SendDataProc)(int32_t deviceHandle, const uint8_t* data, int32_t count);
typedef int32_t(KXTDAUSB_API* KXTDAUSB_CloseProc)(int32_t value);
}

namespace pbx {

// Result of the stub's calls when the library function is not there.
inline constexpr int UsbNoFunction = 55;

class TKXTDAUSBstub {
public:
    using ReceiveEvent =
        std::function<void(intptr_t first, const uint8_t* data, int32_t count, intptr_t fourth, intptr_t fifth)>;

    // Throws std::runtime_error("Only one KXTDAUSBstub is permitted!") while
    // another stub exists; otherwise loads the library.
    TKXTDAUSBstub(const std::string& deviceName, const std::string& pbxName);
    ~TKXTDAUSBstub();
    TKXTDAUSBstub(const TKXTDAUSBstub&) = delete;
    TKXTDAUSBstub& operator=(const TKXTDAUSBstub&) = delete;

    // The library is loaded and has its functions.
    bool Loaded() const;
    // KXTDAUSB_EnumPBX: count := the number of PBXs attached; the call's result.
    int Enumerate(int32_t& count);
    // KXTDAUSB_Open with the receive callback.
    int OpenUsb();
    // KXTDAUSB_SendData of the bytes.
    int SendBytes(const ByteString& bytes);
    // KXTDAUSB_Close(1).
    void CloseUsb();

    // Where received bytes go. Setting and clearing wait for a delivery in
    // progress, so after ClearOnReceive no delivery reaches the old receiver.
    void SetOnReceive(ReceiveEvent handler);
    void ClearOnReceive();

    // The file loaded: DefaultLibraryName() unless the program named another
    // before the stub was created.
    static void SetLibraryName(const std::string& name);
    static std::string LibraryName();
    static std::string DefaultLibraryName();
    // Why the last load failed (the loader's text, or the missing function); empty after a load.
    static std::string LoadError();
    // The library's load count (0 when not loaded).
    static int LoadCount();

    KXTDAUSB_EnumPBXProc EnumPBX = nullptr;
    KXTDAUSB_OpenProc OpenDevice = nullptr;
    KXTDAUSB_SendDataProc SendData = nullptr;
    KXTDAUSB_CloseProc CloseDevice = nullptr;
    std::string DeviceName;
    std::string PbxName;
    void* Makers = nullptr;
    void* Models = nullptr;
    int32_t DeviceHandle = 0;
    int32_t OpenInfo = 0;

private:
    void LoadDriver();
    void UnloadDriver();
    ReceiveEvent OnReceive;
    friend void DeliverUsbReceive(intptr_t, const uint8_t*, int32_t, intptr_t, intptr_t);
};

}  // namespace pbx

// The receive callback handed to KXTDAUSB_Open: forwards to the existing stub's
// receiver, when there is one.
extern "C" void KXTDAUSB_CALLBACK KXTDAUSBReceiveCallback(intptr_t first, const uint8_t* data, int32_t count,
                                                           intptr_t fourth, intptr_t fifth);
