// Stand-in for the PBX maker's USB driver library. It exports the library's
// four functions with the same signatures and plays an attached PBX with the
// simulator's engine: bytes handed to KXTDAUSB_SendData go to the engine, and
// its replies come back through the receive callback on a thread of the
// library's own, as from a real device.
//
// Configured by its own environment only (the program that loads it has no say):
//   PBXSIM_USB_MODEL     PBX model 0..6 (default 1, KX-TDA100/200)
//   PBXSIM_USB_PASSWORD  the programming password (default 8052)
//   PBXSIM_USB_ATTACHED  0/no/false: no PBX attached, KXTDAUSB_EnumPBX counts 0
//   PBXSIM_USB_DEVICE    a file that stands for the device: the PBX is attached
//                        only while it exists. Removing it unplugs the PBX:
//                        KXTDAUSB_EnumPBX counts 0 and an open device takes no
//                        more bytes (KXTDAUSB_SendData fails, nothing is answered)
//   PBXSIM_USB_STATE     programme state file: loaded at open, saved at close
//                        when the PC changed it; without it a generated
//                        programme of the model, with every table the PC reads
//   PBXSIM_USB_SEED      seed of that generated programme (default 1)
//   PBXSIM_USB_FAULT     faults as for pbxsim --fault, separated by ','
//   PBXSIM_USB_LOG       file that gets the engine's log and a summary line per
//                        session at close
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "link/KXTDA_USB.h"
#include "simulator/PbxEngine.h"
#include "simulator/PbxFaults.h"
#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace pbx;

// Results of the stand-in's functions.
constexpr int32_t Ok = 0;
constexpr int32_t NotAttached = 1;
constexpr int32_t AlreadyOpen = 2;
constexpr int32_t NotOpen = 3;
constexpr int32_t BadArgument = 4;
constexpr int32_t DeviceGone = 5;

constexpr int32_t TheHandle = 1;
const char Maker[] = "PBX USB stand-in";  // neutral: the project names no maker
const char ModelName[] = "KX-TDA (stand-in)";

void Complain(const std::string& text) { std::fprintf(stderr, "kxtdausb stand-in: %s\n", text.c_str()); }

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct TConfig {
    bool Valid = true;
    bool Attached = true;
    int Model = 1;
    std::string Password = "8052";
    std::string State;
    std::string Log;
    std::string DeviceFile;
    uint32_t Seed = 1;
    std::vector<TFault> Faults;
};

TConfig ReadConfig() {
    TConfig c;
    std::string model = Env("PBXSIM_USB_MODEL");
    if (!model.empty()) {
        if (model.size() == 1 && model[0] >= '0' && model[0] <= '6') {
            c.Model = model[0] - '0';
        } else {
            Complain("PBXSIM_USB_MODEL '" + model + "' is not a model number 0..6");
            c.Valid = false;
        }
    }
    if (const char* p = std::getenv("PBXSIM_USB_PASSWORD")) c.Password = p;
    std::string attached = Env("PBXSIM_USB_ATTACHED");
    if (attached == "0" || attached == "no" || attached == "false") c.Attached = false;
    c.DeviceFile = Env("PBXSIM_USB_DEVICE");
    c.State = Env("PBXSIM_USB_STATE");
    std::string seed = Env("PBXSIM_USB_SEED");
    if (!seed.empty()) {
        char* end = nullptr;
        errno = 0;
        unsigned long v = std::strtoul(seed.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || seed[0] == '-' || v > 0xFFFFFFFFul) {
            Complain("PBXSIM_USB_SEED '" + seed + "' is not a number 0..4294967295");
            c.Valid = false;
        } else {
            c.Seed = static_cast<uint32_t>(v);
        }
    }
    c.Log = Env("PBXSIM_USB_LOG");
    std::string faults = Env("PBXSIM_USB_FAULT");
    std::size_t pos = 0;
    while (pos < faults.size()) {
        std::size_t comma = faults.find(',', pos);
        if (comma == std::string::npos) comma = faults.size();
        std::string spec = faults.substr(pos, comma - pos);
        if (!spec.empty()) {
            try {
                c.Faults.push_back(ParseFault(spec));
            } catch (const std::exception& e) {
                Complain("PBXSIM_USB_FAULT: " + std::string(e.what()));
                c.Valid = false;
            }
        }
        pos = comma + 1;
    }
    return c;
}

// Whether the PBX is plugged in now: attached, and its device file (when one is named) is there.
bool PluggedIn(const TConfig& c) {
    struct stat info {};
    return c.Attached && (c.DeviceFile.empty() || ::stat(c.DeviceFile.c_str(), &info) == 0);
}

// The attached PBX while the device is open: the engine and the thread that
// feeds it and delivers its replies.
class TDevice {
public:
    ~TDevice() { Close(); }  // also when the library is unloaded without a close

    int32_t Enumerate(int32_t* count) {
        TConfig c = ReadConfig();
        *count = c.Valid && PluggedIn(c) ? 1 : 0;
        return Ok;
    }

    int32_t Open(KXTDAUSB_ReceiveProc callback, int32_t* handle, int32_t* info) {
        std::lock_guard<std::mutex> openLock(OpenMutex);
        if (Worker.joinable()) return AlreadyOpen;
        TConfig c = ReadConfig();
        if (!c.Valid || !PluggedIn(c)) return NotAttached;
        try {
            if (c.State.empty()) {
                Programme = TPbxProgramme();
                Programme.Blocks = MakeProgrammeBlocks(c.Model, c.Seed);
            } else {
                Programme = TPbxProgramme::Load(c.State);
            }
        } catch (const std::exception& e) {
            Complain(e.what());
            return NotAttached;
        }
        Config = c;
        Original = Programme;
        TPbxEngineSettings settings;
        settings.Link = TSimLink::Usb;
        settings.Model = c.Model;
        settings.Password = c.Password;
        settings.Faults = c.Faults;
        Callback = callback;
        Engine = std::make_unique<TPbxEngine>(Programme, settings, [this](const ByteString& bytes) { Deliver(bytes); });
        Notes.clear();
        if (!c.Log.empty()) Engine->OnLog = [this](const std::string& line) { Notes.push_back(line); };
        Queue.clear();
        Stopping = false;
        Dropped = false;
        *handle = TheHandle;
        *info = 0;
        Worker = std::thread([this] { Run(); });
        return Ok;
    }

    int32_t Send(int32_t handle, const uint8_t* data, int32_t count) {
        if (count < 0 || (count > 0 && !data)) return BadArgument;
        std::lock_guard<std::mutex> lock(Mutex);
        if (!Worker.joinable() || Stopping || handle != TheHandle) return NotOpen;
        if (!Dropped && !PluggedIn(Config)) Dropped = true;  // unplugged: gone until opened again
        if (Dropped) return DeviceGone;
        Queue.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
        Wake.notify_one();
        return Ok;
    }

    int32_t Close() {
        std::lock_guard<std::mutex> openLock(OpenMutex);
        if (!Worker.joinable()) return NotOpen;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stopping = true;
            Wake.notify_one();
        }
        Worker.join();
        Finish();
        return Ok;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(Mutex);
        for (;;) {
            Wake.wait(lock, [this] { return Stopping || !Queue.empty(); });
            if (Stopping) return;
            ByteString bytes = std::move(Queue.front());
            Queue.pop_front();
            if (Dropped) continue;
            lock.unlock();
            try {
                Engine->Receive(bytes);  // replies go out through Deliver on this thread
            } catch (const std::exception& e) {
                Complain(std::string("the PBX engine failed: ") + e.what());
            }
            bool drop = Engine->CloseRequested();
            if (drop) Engine->ConnectionClosed();
            lock.lock();
            if (drop) Dropped = true;  // the device is gone until it is opened again
        }
    }

    void Deliver(const ByteString& bytes) {
        Callback(TheHandle, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), 0, 0);
    }

    void Finish() {
        if (!Config.State.empty() && !(Programme == Original)) {
            try {
                Programme.Save(Config.State);
            } catch (const std::exception& e) {
                Complain(e.what());
            }
        }
        if (!Config.Log.empty()) {
            if (FILE* f = std::fopen(Config.Log.c_str(), "a")) {
                for (const auto& n : Notes) std::fprintf(f, "%s\n", n.c_str());
                std::fprintf(f, "usb session: frames %llu, protocol errors %zu\n",
                             static_cast<unsigned long long>(Engine->FramesReceived()), Engine->Errors().size());
                std::fclose(f);
            } else {
                Complain("cannot write " + Config.Log + ": " + std::strerror(errno));
            }
        }
        Engine.reset();
    }

    std::mutex OpenMutex;  // Open and Close
    std::mutex Mutex;      // the queue and the flags
    std::condition_variable Wake;
    std::deque<ByteString> Queue;
    bool Stopping = false;
    bool Dropped = false;
    std::thread Worker;
    KXTDAUSB_ReceiveProc Callback = nullptr;
    TConfig Config;
    TPbxProgramme Programme;
    TPbxProgramme Original;
    std::unique_ptr<TPbxEngine> Engine;
    std::vector<std::string> Notes;  // the engine's log lines (written on the worker thread, read after it ended)
};

TDevice& Device() {
    static TDevice device;
    return device;
}

// The compiler checks that the exports have the driver library's signatures.
[[maybe_unused]] void CheckSignatures();

}  // namespace

STANDIN_EXPORT int32_t KXTDAUSB_API KXTDAUSB_EnumPBX(const char* deviceName, int32_t* count, void** makers,
                                                     void** models) {
    if (!count) return BadArgument;
    *count = 0;
    if (makers) *makers = const_cast<char*>(Maker);
    if (models) *models = const_cast<char*>(ModelName);
    (void)deviceName;
    return Device().Enumerate(count);
}

STANDIN_EXPORT int32_t KXTDAUSB_API KXTDAUSB_Open(const char* deviceName, KXTDAUSB_ReceiveProc callback,
                                                  int32_t* deviceHandle, int32_t* openInfo, const char* pbxName) {
    if (!callback || !deviceHandle || !openInfo) return BadArgument;
    (void)deviceName;
    (void)pbxName;
    return Device().Open(callback, deviceHandle, openInfo);
}

STANDIN_EXPORT int32_t KXTDAUSB_API KXTDAUSB_SendData(int32_t deviceHandle, const uint8_t* data, int32_t count) {
    return Device().Send(deviceHandle, data, count);
}

STANDIN_EXPORT int32_t KXTDAUSB_API KXTDAUSB_Close(int32_t value) {
    (void)value;
    return Device().Close();
}

namespace {
void CheckSignatures() {
    [[maybe_unused]] KXTDAUSB_EnumPBXProc e = &KXTDAUSB_EnumPBX;
    [[maybe_unused]] KXTDAUSB_OpenProc o = &KXTDAUSB_Open;
    [[maybe_unused]] KXTDAUSB_SendDataProc s = &KXTDAUSB_SendData;
    [[maybe_unused]] KXTDAUSB_CloseProc c = &KXTDAUSB_Close;
}
}  // namespace
