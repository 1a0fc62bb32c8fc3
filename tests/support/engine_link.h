#pragma once
// The PBX engine as an in-process link for the communication object: no
// sockets, but the same threading as a real link. Send hands the bytes to a
// worker thread that feeds the engine; the engine's replies reach the ring
// through DataReceived on that thread (StoreReceived on USB, which does not
// restart the time-out), so the ring's ordering rules are exercised.
//
// One TInProcessPbx keeps its engine and programme across connections: frame
// faults count over all of them, and a dropped connection is followed by a
// working one.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "link/Pipe_abstract.h"
#include "protocol/CommKXTDA.h"
#include "simulator/PbxEngine.h"

namespace pbx::test {

class TInProcessPbx;

class TEngineLink : public TPipe {
public:
    TEngineLink(TInProcessPbx& pbx, TSimLink link);
    ~TEngineLink() override;

    bool Open() override;
    void Close() override;
    bool Connected() override;
    bool Send(const ByteString& data) override;
    bool UsesLengthPrefix() const override { return Kind == TSimLink::Tcp; }

    // Engine output (called on the worker thread).
    void Deliver(const ByteString& bytes);
    // Waits until the engine has taken every byte sent so far.
    void Settle();
    // A drop fault closed the connection.
    bool Dropped() const { return WasDropped.load(); }

    const TSimLink Kind;

private:
    void Worker();
    void StopWorker();

    TInProcessPbx& Pbx;
    std::thread Thread;
    std::mutex Mutex;
    std::condition_variable Cond;
    std::deque<ByteString> Inbox;
    int InFlight = 0;  // sent, not yet fed to the engine
    bool Stop = false;
    std::atomic<bool> IsOpen{false};
    std::atomic<bool> WasDropped{false};
};

class TInProcessPbx {
public:
    explicit TInProcessPbx(TPbxEngineSettings settings = {}, TPbxProgramme programme = {});

    // Every Connect of the object then gets a new link onto this PBX. With
    // timeoutMs above 0 the links use it as their receive time-out.
    void Install(TKXTDAcomm& comm, int timeoutMs = 0);
    // A link of the channel's kind (0 LAN, 1 RS-232, 2 USB).
    std::unique_ptr<TPipe> CreateLink(int channel, int timeoutMs = 0);

    // Under the engine's lock: the engine and the programme are used by the
    // link's worker thread while a connection is open.
    template <class F>
    auto WithEngine(F&& f) {
        std::lock_guard<std::mutex> lock(EngineMutex);
        return f(Engine);
    }
    TPbxProgramme ProgrammeCopy();
    // Waits until the current link's bytes have all reached the engine.
    void Settle();
    int LinksCreated() const { return Created; }

private:
    friend class TEngineLink;
    void Attach(TEngineLink* link);
    void Detach(TEngineLink* link);
    // Feeds bytes from a link; true when the engine asked to close.
    bool Feed(TEngineLink* link, const ByteString& bytes);

    std::mutex EngineMutex;
    TPbxProgramme Programme;
    TPbxEngine Engine;
    TEngineLink* Current = nullptr;
    int Created = 0;
};

}  // namespace pbx::test
