#include "link/Pipe_RS232.h"

#include <cerrno>
#include <chrono>

#include "protocol/CommKXTDA.h"

namespace pbx {

namespace {

using Clock = std::chrono::steady_clock;

// Waits while the port has output pending, checking once a millisecond.
void WaitWhileOutputPending(TSerialPort& port, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (port.OutputPending() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TSerialReadThread::TSerialReadThread(TPipeRS232& owner, std::unique_ptr<TSerialPort> port)
    : Owner(owner), SerialPort(std::move(port)) {}

TSerialReadThread::~TSerialReadThread() {
    Terminate();
    if (Thread.joinable()) Thread.join();
    // The port lives until here, not just until the body ends, so that a Send
    // running on the caller's thread never meets a released port.
    SerialPort->Close();
}

void TSerialReadThread::Start() {
    Running.store(true);
    Thread = std::thread([this] { Execute(); });
}

void TSerialReadThread::Terminate() {
    Terminated.store(true);
    SerialPort->CancelWait();
}

void TSerialReadThread::Execute() {
    TSerialLine line;
    int error = 0;
    if (!SerialPort->Open(Owner.PortName())) {
        error = SerialPort->LastError();
    } else if (!SerialLineFromIndexes(Owner.SpeedIndex, Owner.ParityIndex, Owner.WordLenIndex, Owner.StopBitsIndex,
                                      line)) {
        error = EINVAL;  // settings outside the tables
    } else if (!SerialPort->Configure(line)) {
        error = SerialPort->LastError();
    }
    if (error == 0 && !SerialPort->IsOpen()) error = EIO;
    Owner.ErrorCode.store(error);
    Ready.store(true, std::memory_order_release);

    while (error == 0 && !Terminated.load()) {
        // Blocks until bytes arrive, the line fails or Terminate wakes it.
        TSerialWait w = SerialPort->WaitForInput();
        if (Terminated.load() || w == TSerialWait::Woken) break;
        if (w == TSerialWait::Failed) {
            error = SerialPort->ReceiveError();
            Owner.ErrorCode.store(error ? error : EIO);
            break;
        }
        ByteString data = SerialPort->Receive(Owner.Timeout);
        error = SerialPort->ReceiveError();
        Owner.ErrorCode.store(error);
        if (error == 0) Owner.DataReceived(data);
    }
    Running.store(false);
}

TPipeRS232::TPipeRS232() : MakePort(CreatePlatformSerialPort) { Timeout = 5000; }

TPipeRS232::~TPipeRS232() { Close(); }

void TPipeRS232::SetParams(int comPort, int speedIndex, int parityIndex, int wordLenIndex, int stopBitsIndex) {
    Close();
    ComPort = comPort;
    SpeedIndex = speedIndex;
    ParityIndex = parityIndex;
    WordLenIndex = wordLenIndex;
    StopBitsIndex = stopBitsIndex;
}

void TPipeRS232::SetDevice(const std::string& device) {
    Close();
    Device = device;
}

std::string TPipeRS232::PortName() const { return Device.empty() ? "COM" + std::to_string(ComPort) : Device; }

bool TPipeRS232::Open() {
    Close();
    ReadThread = std::make_unique<TSerialReadThread>(*this, MakePort());
    ClearError();
    ReadThread->Start();
    const auto end = Clock::now() + std::chrono::milliseconds(Timeout);
    while (!ReadThread->Ready.load(std::memory_order_acquire) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Connected();
}

void TPipeRS232::Close() {
    ReadThread.reset();
    Busy = false;
}

bool TPipeRS232::Connected() {
    return ReadThread && ReadThread->Running.load() && ReadThread->Ready.load(std::memory_order_acquire) &&
           ReadThread->SerialPort->IsOpen() && ErrorCode.load() == 0;
}

bool TPipeRS232::Send(const ByteString& data) {
    if (!Connected()) return false;
    TSerialPort& port = *ReadThread->SerialPort;
    WaitWhileOutputPending(port, OutputWaitMs);
    // A port that does not take output within the wait has not sent the bytes.
    if (!port.CanWrite(OutputWaitMs)) return false;
    if (!port.Write(data)) return false;
    WaitWhileOutputPending(port, OutputWaitMs);
    return true;
}

bool TPipeRS232::DsrOn() {
    if (!Connected()) return false;  // a line that is not up has no DSR
    int lines = 0;
    if (!ReadThread->SerialPort->ModemStatus(lines)) return true;
    return (lines & ModemDsr) != 0;
}

void RegisterRS232Channel() {
    TKXTDAcomm::RegisterChannel(chRS232, [](TKXTDAcomm& comm, int) -> std::unique_ptr<TPipe> {
        auto link = std::make_unique<TPipeRS232>();
        link->SetParams(comm.ComPort, comm.SpeedIndex, comm.ParityIndex, comm.WordLenIndex, comm.StopBitsIndex);
        link->SetDevice(comm.SerialDevice);
        return link;
    });
}

namespace {
// Registered at start-up whenever this unit is part of the program.
[[maybe_unused]] const bool Registered = (RegisterRS232Channel(), true);
}  // namespace

}  // namespace pbx
