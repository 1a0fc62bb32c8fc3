#pragma once
// TTCPIPpipe: the LAN link (channel 0). A receive thread, TTCPreadThread, owns
// the socket, connects it and passes every batch of received bytes to
// DataReceived. Sending happens on the caller's thread through the same socket.
// The 2-byte length before each frame is the communication object's business.
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/Pipe_abstract.h"
#include "link/socket.h"

namespace pbx {

class TTCPIPpipe;

class TTCPreadThread {
public:
    explicit TTCPreadThread(TTCPIPpipe& owner);
    // Tells the thread to end and waits for it.
    ~TTCPreadThread();
    TTCPreadThread(const TTCPreadThread&) = delete;
    TTCPreadThread& operator=(const TTCPreadThread&) = delete;

    void Start();
    // Wakes the thread out of its waits (connect or receive) and makes it end.
    void Terminate();
    // Waits up to the given time until the connect attempt has finished.
    bool WaitReady(int milliseconds);
    bool Running() const { return !Finished.load(std::memory_order_acquire); }
    // Whether the wake-up pipe exists (no file descriptors left: it does not).
    bool WakeReady() const { return Wake.Ok(); }
    int WakeError() const { return Wake.Error() ? Wake.Error() : EMFILE; }

    // The connect attempt has finished, whatever its outcome. Written after
    // the link's ErrorCode with release ordering.
    std::atomic<bool> Ready{false};
    TTCPIPpipe& Owner;
    TTcpSocket Socket;  // connected inside the thread; written by Send on the caller's side

private:
    void Execute();

    std::thread Thread;
    TWakeChannel Wake;
    std::atomic<bool> Terminated{false};
    std::atomic<bool> Finished{false};
    std::mutex ReadyMutex;
    std::condition_variable ReadyCond;
};

class TTCPIPpipe : public TPipe {
public:
    TTCPIPpipe();
    ~TTCPIPpipe() override;

    // Address and port (kept as decimal text); closes the link first.
    void SetAddress(const std::string& address, int port);

    // Starts the receive thread and waits until its connect has finished or
    // ConnectWait ms have passed; returns Connected. A refused connect returns
    // at once. With WhileOpening set the wait runs in short steps that call it.
    bool Open() override;
    // Ends the receive thread (waking it from any wait) and closes the socket.
    void Close() override;
    // The thread runs, its connect has finished and no error is recorded.
    bool Connected() override;
    // When connected: the bytes in one socket write; returns Connected.
    bool Send(const ByteString& data) override;
    bool UsesLengthPrefix() const override { return true; }
    // The receive thread sees the PBX's close at once and ends: Connected turns false.
    std::string LostText() const override { return "the PBX closed the connection"; }

    int ConnectWait = 5000;
    std::string Address;
    std::string Port;

private:
    std::unique_ptr<TTCPreadThread> ReadThread;
};

}  // namespace pbx
