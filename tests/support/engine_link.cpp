/*
 * Runs a PBX engine inside the test process behind the pipe interface of a real link. Send only
 * queues bytes; the link's worker thread feeds them to the engine in order, and replies come back
 * through Deliver on that same thread. The link's Mutex guards its queue, count and stop flag,
 * while EngineMutex guards the engine and the choice of current link. A link accepts bytes only
 * once it is opened.
 */
#include "support/engine_link.h"

#include <cerrno>

namespace pbx::test {

namespace {
TSimLink KindOf(int channel) {
    switch (channel) {
        case chRS232: return TSimLink::Serial;
        case chUsb: return TSimLink::Usb;
        default: return TSimLink::Tcp;
    }
}
}  // namespace

// ---- TEngineLink --------------------------------------------------------------

TEngineLink::TEngineLink(TInProcessPbx& pbx, TSimLink link) : Kind(link), Pbx(pbx) {
    Timeout = link == TSimLink::Serial ? 5000 : 8000;
}

TEngineLink::~TEngineLink() { Close(); }

bool TEngineLink::Open() {
    if (IsOpen) return true;
    ClearError();
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stop = false;
        Inbox.clear();
        InFlight = 0;
    }
    // Attached before the worker starts, because Feed ignores bytes from a link that is not the
    // current one.
    Pbx.Attach(this);
    IsOpen = true;
    WasDropped = false;
    Thread = std::thread([this] { Worker(); });
    return true;
}

void TEngineLink::StopWorker() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stop = true;
    }
    Cond.notify_all();
    if (Thread.joinable()) Thread.join();
}

void TEngineLink::Close() {
    // Joined first and without EngineMutex held, as the worker may need that lock inside Feed to
    // finish. The exchange below lets a second Close, such as the destructor's, skip Detach.
    StopWorker();
    if (IsOpen.exchange(false)) Pbx.Detach(this);
}

bool TEngineLink::Connected() { return IsOpen && !WasDropped; }

bool TEngineLink::Send(const ByteString& data) {
    if (!Connected()) return false;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Inbox.push_back(data);
        // Counts a chunk until Feed has returned, so Settle also waits for one already taken out
        // of Inbox.
        ++InFlight;
    }
    Cond.notify_all();
    return true;
}

void TEngineLink::Deliver(const ByteString& bytes) {
    // Over USB the receive callback does not restart the time-out.
    if (Kind == TSimLink::Usb) StoreReceived(bytes);
    else DataReceived(bytes);
}

void TEngineLink::Worker() {
    for (;;) {
        ByteString chunk;
        {
            std::unique_lock<std::mutex> lock(Mutex);
            Cond.wait(lock, [this] { return Stop || !Inbox.empty(); });
            if (Stop) return;
            chunk = std::move(Inbox.front());
            Inbox.pop_front();
        }
        // After a drop the remaining chunks are discarded but still counted down, otherwise Settle
        // would wait until the link is closed.
        if (!WasDropped && Pbx.Feed(this, chunk)) {
            // The PBX closed the connection: the link goes down as a socket would.
            WasDropped = true;
            ErrorCode = ECONNRESET;
        }
        {
            std::lock_guard<std::mutex> lock(Mutex);
            --InFlight;
        }
        Cond.notify_all();
    }
}

void TEngineLink::Settle() {
    std::unique_lock<std::mutex> lock(Mutex);
    Cond.wait(lock, [this] { return Stop || InFlight == 0; });
}

// ---- TInProcessPbx ------------------------------------------------------------

TInProcessPbx::TInProcessPbx(TPbxEngineSettings settings, TPbxProgramme programme)
    : Programme(std::move(programme)), Engine(Programme, std::move(settings), [this](const ByteString& bytes) {
          // Called inside Feed, under EngineMutex, on the current link's worker.
          if (Current) Current->Deliver(bytes);
      }) {}

void TInProcessPbx::Install(TKXTDAcomm& comm, int timeoutMs) {
    comm.LinkSource = [this, timeoutMs](TKXTDAcomm&, int channel) { return CreateLink(channel, timeoutMs); };
}

std::unique_ptr<TPipe> TInProcessPbx::CreateLink(int channel, int timeoutMs) {
    auto link = std::make_unique<TEngineLink>(*this, KindOf(channel));
    if (timeoutMs > 0) link->Timeout = timeoutMs;
    ++Created;
    return link;
}

void TInProcessPbx::Settle() {
    TEngineLink* link = nullptr;
    {
        // Only the pointer is read under the lock: waiting with EngineMutex held would block the
        // worker in Feed, and InFlight could not reach 0.
        std::lock_guard<std::mutex> lock(EngineMutex);
        link = Current;
    }
    if (link) link->Settle();
}

TPbxProgramme TInProcessPbx::ProgrammeCopy() {
    std::lock_guard<std::mutex> lock(EngineMutex);
    return Programme;
}

void TInProcessPbx::Attach(TEngineLink* link) {
    std::lock_guard<std::mutex> lock(EngineMutex);
    Current = link;
    Engine.SetLink(link->Kind);
}

void TInProcessPbx::Detach(TEngineLink* link) {
    std::lock_guard<std::mutex> lock(EngineMutex);
    // A dropped or replaced link is no longer current, so closing it late leaves a newer
    // connection alone.
    if (Current != link) return;
    Current = nullptr;
    Engine.ConnectionClosed();
}

bool TInProcessPbx::Feed(TEngineLink* link, const ByteString& bytes) {
    std::lock_guard<std::mutex> lock(EngineMutex);
    if (Current != link) return false;
    Engine.Receive(bytes);
    if (!Engine.CloseRequested()) return false;
    Engine.ConnectionClosed();
    // With Current cleared, the link's later Detach returns early and ConnectionClosed is not
    // called twice for one connection.
    Current = nullptr;
    return true;
}

}  // namespace pbx::test
