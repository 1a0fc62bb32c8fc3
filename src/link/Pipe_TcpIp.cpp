#include "link/Pipe_TcpIp.h"

#include <cerrno>
#include <chrono>

namespace pbx {

namespace {
// The longest single block of a connect wait that keeps a window alive.
constexpr int kOpenStepMs = 50;
}  // namespace

TTCPreadThread::TTCPreadThread(TTCPIPpipe& owner) : Owner(owner) {}

TTCPreadThread::~TTCPreadThread() {
    Terminate();
    if (Thread.joinable()) Thread.join();
}

void TTCPreadThread::Start() { Thread = std::thread([this] { Execute(); }); }

void TTCPreadThread::Terminate() {
    Terminated.store(true, std::memory_order_release);
    Wake.Signal();
}

bool TTCPreadThread::WaitReady(int milliseconds) {
    std::unique_lock<std::mutex> lock(ReadyMutex);
    return ReadyCond.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return Ready.load(std::memory_order_acquire); });
}

void TTCPreadThread::Execute() {
    const int error = Socket.Connect(Owner.Address, Owner.Port, Wake);
    Owner.ErrorCode.store(error);
    {
        std::lock_guard<std::mutex> lock(ReadyMutex);
        Ready.store(true, std::memory_order_release);
    }
    ReadyCond.notify_all();
    if (error == 0) {
        // Blocks in poll until bytes arrive or Terminate wakes it: no spinning.
        ByteString batch;
        while (!Terminated.load(std::memory_order_acquire)) {
            const auto w = Socket.WaitReadable(Wake);
            if (w == TTcpSocket::wrWoken) break;
            const int rc = w == TTcpSocket::wrError ? (errno ? errno : EIO) : Socket.Receive(batch);
            if (rc != 0) {
                Owner.ErrorCode.store(rc);
                break;
            }
            Owner.DataReceived(batch);
        }
    }
    Finished.store(true, std::memory_order_release);
}

TTCPIPpipe::TTCPIPpipe() { Timeout = 8000; }

TTCPIPpipe::~TTCPIPpipe() { Close(); }

void TTCPIPpipe::SetAddress(const std::string& address, int port) {
    Address = address;
    Port = std::to_string(port);
    Close();
}

bool TTCPIPpipe::Open() {
    Close();
    ReadThread = std::make_unique<TTCPreadThread>(*this);
    ClearError();
    if (!ReadThread->WakeReady()) {
        // Without its wake-up pipe the thread could never be stopped: fail now.
        ErrorCode.store(ReadThread->WakeError());
        ReadThread.reset();
        return false;
    }
    ReadThread->Start();
    if (!WhileOpening) {
        ReadThread->WaitReady(ConnectWait);
        return Connected();
    }
    // In short steps, so the window can repaint and answer clicks meanwhile.
    const int64_t start = TickCount();
    while (!ReadThread->WaitReady(kOpenStepMs)) {
        if (TickCount() - start >= ConnectWait) break;
        WhileOpening();
        if (!ReadThread) return false;  // closed by a handler during the wait
    }
    return Connected();
}

void TTCPIPpipe::Close() {
    // The socket lives in the thread object: it is closed when the thread has ended.
    ReadThread.reset();
}

bool TTCPIPpipe::Connected() {
    return ReadThread && ReadThread->Running() && ReadThread->Ready.load(std::memory_order_acquire) &&
           ErrorCode.load() == 0;
}

bool TTCPIPpipe::Send(const ByteString& data) {
    if (!Connected()) return false;
    ReadThread->Socket.Send(data, Timeout > 0 ? Timeout : 8000);  // a failed send shows up as a missing reply
    return Connected();
}

}  // namespace pbx
