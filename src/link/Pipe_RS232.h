#pragma once
// TPipeRS232: the serial link (channel 1). A receive thread, TSerialReadThread,
// opens and configures the port and passes every batch of received bytes to
// DataReceived; sending happens on the caller's thread through the same port.
// Over RS-232 the communication object fills every frame to 132 bytes and
// requires DSR before it logs in.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "link/Pipe_abstract.h"
#include "link/serial_port.h"

namespace pbx {

class TPipeRS232;

class TSerialReadThread {
public:
    // The port object is made here; the thread opens and configures it.
    TSerialReadThread(TPipeRS232& owner, std::unique_ptr<TSerialPort> port);
    // Tells the thread to terminate, wakes it and waits for it.
    ~TSerialReadThread();
    TSerialReadThread(const TSerialReadThread&) = delete;
    TSerialReadThread& operator=(const TSerialReadThread&) = delete;

    void Start();
    void Terminate();

    std::atomic<bool> Ready{false};    // the open attempt has finished, whatever its outcome
    std::atomic<bool> Running{false};  // the body has not ended
    TPipeRS232& Owner;
    std::unique_ptr<TSerialPort> SerialPort;

private:
    void Execute();
    std::atomic<bool> Terminated{false};
    std::thread Thread;
};

class TPipeRS232 : public TPipe {
public:
    using PortFactory = std::function<std::unique_ptr<TSerialPort>()>;

    TPipeRS232();
    ~TPipeRS232() override;

    // Close, then store the port number and the four line settings indexes.
    void SetParams(int comPort, int speedIndex, int parityIndex, int wordLenIndex, int stopBitsIndex);
    // Close, then use this device (a path such as /dev/ttyUSB0, or "COMn") in
    // place of "COM<ComPort>"; empty goes back to the port number.
    void SetDevice(const std::string& device);
    // The name the port is opened by.
    std::string PortName() const;

    bool Open() override;
    void Close() override;
    bool Connected() override;
    bool Send(const ByteString& data) override;
    // DSR is on; a port that cannot report its modem lines at all (a
    // pseudo-terminal, some adapters) counts as on.
    bool DsrOn() override;
    // The receive thread ends on a hang-up (Connected turns false); a PBX
    // that is switched off or unplugged drops DSR.
    bool StillThere() override { return Connected() && DsrOn(); }
    std::string LostText() const override { return "the serial line was lost"; }

    int ComPort = 0;
    int SpeedIndex = 0;
    int ParityIndex = 0;
    int WordLenIndex = 0;
    int StopBitsIndex = 0;
    std::string Device;
    std::unique_ptr<TSerialReadThread> ReadThread;

    // Makes the port of each Open: the platform's unless a test stands a double in.
    PortFactory MakePort;
    // The longest wait of Send for pending output and for the port to take more.
    static constexpr int OutputWaitMs = 500;
};

// Registers the RS-232 link as channel 1 of the communication object, set up
// from its ComPort, line indexes and SerialDevice. Safe to call more than once.
void RegisterRS232Channel();

}  // namespace pbx
