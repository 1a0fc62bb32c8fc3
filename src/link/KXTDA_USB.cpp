/*
 * Loads the USB driver library at run time, looks up its functions and passes calls to them
 * through a single stub object. The constructor claims the one slot and loads the library; the
 * destructor detaches the receiver, unloads and then frees the slot. Received bytes enter through
 * a plain C callback, which finds the stub through that shared slot and runs its handler under the
 * mutex.
 */
#include "link/KXTDA_USB.h"

#include <mutex>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace pbx {

namespace {

// Program-wide: the one stub, the library's module and its load count. The
// mutex also keeps a delivery from racing with the receiver being changed.
std::mutex StubMutex;
TKXTDAUSBstub* ExistingStub = nullptr;
void* Module = nullptr;
int Loads = 0;
std::string NameToLoad;
std::string LastLoadError;

void* OpenModule(const std::string& name) {
#ifdef _WIN32
    HMODULE m = ::LoadLibraryA(name.c_str());
    if (!m) LastLoadError = "cannot load " + name + " (error " + std::to_string(::GetLastError()) + ")";
    return reinterpret_cast<void*>(m);
#else
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
    void* m = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        const char* e = ::dlerror();
        LastLoadError = e ? e : "cannot load " + name;
    }
    return m;
#endif
}

void CloseModule(void* m) {
#ifdef _WIN32
    ::FreeLibrary(reinterpret_cast<HMODULE>(m));
#else
    ::dlclose(m);
#endif
}

void* FindFunction(void* m, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(m), name));
#else
    return ::dlsym(m, name);
#endif
}

template <typename F>
bool Lookup(F& target, const char* name) {
    void* f = FindFunction(Module, name);
    if (!f) {
        LastLoadError = std::string(name) + " is missing from " + (NameToLoad.empty() ? TKXTDAUSBstub::DefaultLibraryName() : NameToLoad);
        return false;
    }
    target = reinterpret_cast<F>(f);
    return true;
}

}  // namespace

void DeliverUsbReceive(intptr_t first, const uint8_t* data, int32_t count, intptr_t fourth, intptr_t fifth) {
    // The lock is held while the handler runs, so a handler must not set or clear the receiver or
    // destroy the stub: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(StubMutex);
    if (ExistingStub && ExistingStub->OnReceive) ExistingStub->OnReceive(first, data, count, fourth, fifth);
}

TKXTDAUSBstub::TKXTDAUSBstub(const std::string& deviceName, const std::string& pbxName) {
    {
        std::lock_guard<std::mutex> lock(StubMutex);
        // Throwing before the slot is claimed leaves the existing stub in place, as no destructor
        // runs for an object whose constructor threw.
        if (ExistingStub) throw std::runtime_error("Only one KXTDAUSBstub is permitted!");
        ExistingStub = this;
    }
    DeviceName = deviceName;
    PbxName = pbxName;
    LoadDriver();
}

TKXTDAUSBstub::~TKXTDAUSBstub() {
    // Detached first, so a late callback finds no handler while the library goes away.
    ClearOnReceive();
    UnloadDriver();
    DeviceName.clear();
    PbxName.clear();
    std::lock_guard<std::mutex> lock(StubMutex);
    if (ExistingStub == this) ExistingStub = nullptr;
}

void TKXTDAUSBstub::LoadDriver() {
    ++Loads;
    if (Loads == 1) {
        LastLoadError.clear();
        Module = OpenModule(LibraryName());
    }
    if (!Module) return;
    // The chain stops at the first missing function, so LoadError names that one.
    if (!Lookup(EnumPBX, "KXTDAUSB_EnumPBX") || !Lookup(OpenDevice, "KXTDAUSB_Open") ||
        !Lookup(SendData, "KXTDAUSB_SendData") || !Lookup(CloseDevice, "KXTDAUSB_Close"))
        UnloadDriver();  // an incomplete library is no library
}

void TKXTDAUSBstub::UnloadDriver() {
    // After an incomplete load this runs again from the destructor with the count already 0; at -1
    // the next ++Loads would give 0 and skip the load.
    if (Loads > 0) --Loads;
    if (Loads == 0 && Module) {
        CloseModule(Module);
        Module = nullptr;
    }
    EnumPBX = nullptr;
    OpenDevice = nullptr;
    SendData = nullptr;
    CloseDevice = nullptr;
}

// EnumPBX alone is enough to test, since a failed lookup of any of the four clears them all.
bool TKXTDAUSBstub::Loaded() const { return Module != nullptr && EnumPBX != nullptr; }

int TKXTDAUSBstub::Enumerate(int32_t& count) {
    // Set before the check, so a caller reads 0 PBXs when the function is absent.
    count = 0;
    if (!EnumPBX) return UsbNoFunction;
    Makers = nullptr;
    Models = nullptr;
    return EnumPBX(DeviceName.c_str(), &count, &Makers, &Models);
}

int TKXTDAUSBstub::OpenUsb() {
    if (!OpenDevice) return UsbNoFunction;
    DeviceHandle = 0;
    OpenInfo = 0;
    return OpenDevice(DeviceName.c_str(), &KXTDAUSBReceiveCallback, &DeviceHandle, &OpenInfo, PbxName.c_str());
}

int TKXTDAUSBstub::SendBytes(const ByteString& bytes) {
    if (!SendData) return UsbNoFunction;
    return SendData(DeviceHandle, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

void TKXTDAUSBstub::CloseUsb() {
    if (CloseDevice) CloseDevice(1);
}

void TKXTDAUSBstub::SetOnReceive(ReceiveEvent handler) {
    std::lock_guard<std::mutex> lock(StubMutex);
    OnReceive = std::move(handler);
}

void TKXTDAUSBstub::ClearOnReceive() {
    std::lock_guard<std::mutex> lock(StubMutex);
    OnReceive = nullptr;
}

void TKXTDAUSBstub::SetLibraryName(const std::string& name) { NameToLoad = name; }

std::string TKXTDAUSBstub::LibraryName() { return NameToLoad.empty() ? DefaultLibraryName() : NameToLoad; }

std::string TKXTDAUSBstub::DefaultLibraryName() {
#if defined(_WIN32)
    return "KXTDAUSB.DLL";
#elif defined(__APPLE__)
    return "libkxtdausb.dylib";
#else
    return "libkxtdausb.so";
#endif
}

std::string TKXTDAUSBstub::LoadError() { return LastLoadError; }

int TKXTDAUSBstub::LoadCount() { return Loads; }

}  // namespace pbx

// OpenUsb hands over this function without any object pointer, hence the lookup through
// ExistingStub.
extern "C" void KXTDAUSB_CALLBACK KXTDAUSBReceiveCallback(intptr_t first, const uint8_t* data, int32_t count,
                                                           intptr_t fourth, intptr_t fifth) {
    pbx::DeliverUsbReceive(first, data, count, fourth, fifth);
}
