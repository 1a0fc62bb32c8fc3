/*
 * Plays the PBX's side of a link from a script. Send cuts the outgoing bytes into frames, logs
 * them and runs the scripts on the caller's thread; their replies normally go through a queue to
 * the worker, which hands them to DataReceived. Mutex guards the queue, the count and the logs,
 * and is not held while a script runs or bytes are delivered. The code at the end plugs such links
 * into a communication object through LinkSource.
 */
#include "support/fake_link.h"

#include "protocol/message_codec.h"

namespace pbx::test {

TFakeLink::TFakeLink(Framing framing, Script script) : LinkFraming(framing), OnFrame(std::move(script)) {
    Timeout = 300;
    Thread = std::thread([this] { Worker(); });
}

TFakeLink::~TFakeLink() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stop = true;
    }
    Cond.notify_all();
    Thread.join();
}

bool TFakeLink::Open() {
    ++OpenCount;
    IsOpen = OpenResult;
    return IsOpen;
}

void TFakeLink::Close() {
    ++CloseCount;
    IsOpen = false;
}

bool TFakeLink::Send(const ByteString& data) {
    std::vector<ByteString> frames;
    std::size_t i = 0;
    while (i < data.size()) {
        ByteString unit;
        if (LinkFraming == Framing::Tcp) {
            if (i + 2 > data.size()) break;
            // The prefix is big-endian and does not count itself: 00 08 takes 8 bytes and moves on
            // by 10.
            const std::size_t n = static_cast<std::size_t>(ByteAt(data, i)) << 8 | ByteAt(data, i + 1);
            unit = data.substr(i + 2, n);
            i += 2 + n;
        } else if (ByteAt(data, i) == WakeUpByte) {
            unit = data.substr(i, 1);
            i += 1;
        } else {
            // Byte 3 holds a length that leaves out 5 bytes of the frame, so a value of 2 means 7
            // bytes. With fewer than four bytes left, the rest is taken as it is.
            const std::size_t n = i + 3 < data.size() ? static_cast<std::size_t>(ByteAt(data, i + 3)) + 5 : data.size() - i;
            unit = data.substr(i, n);
            // A serial frame occupies 132 bytes, so the fill after the unit is stepped over.
            i += LinkFraming == Framing::Serial ? 132 : n;
        }
        // Remove an RS-232 fill that the prefix counted.
        if (unit.size() > 4 && unit != Bytes({WakeUpByte})) unit = unit.substr(0, static_cast<std::size_t>(ByteAt(unit, 3)) + 5);
        frames.push_back(unit);
    }
    {
        // Logged before the IsOpen test, so a Send on a closed link still shows up. The lock ends
        // before the scripts run because ReplyRaw takes it again.
        std::lock_guard<std::mutex> lock(Mutex);
        SendLog.push_back(data);
        ReceivedFrames.insert(ReceivedFrames.end(), frames.begin(), frames.end());
    }
    if (!IsOpen) return false;
    for (const auto& f : frames)
        if (OnFrame) OnFrame(*this, f);
    if (OnBurst) OnBurst(*this, frames);
    return true;
}

ByteString TFakeLink::Wrap(const ByteString& frame) const {
    return LinkFraming == Framing::Tcp ? WrapForLink(frame, true) : frame;
}

void TFakeLink::Reply(const ByteString& frame) { ReplyRaw(Wrap(frame)); }

void TFakeLink::ReplyRaw(const ByteString& bytes) {
    if (!Async) {
        DataReceived(bytes);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Pending.push_back(bytes);
        ++InFlight;
    }
    Cond.notify_all();
}

void TFakeLink::Flush() {
    std::unique_lock<std::mutex> lock(Mutex);
    Cond.wait(lock, [this] { return InFlight == 0; });
}

void TFakeLink::Worker() {
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
        Cond.wait(lock, [this] { return Stop || !Pending.empty(); });
        if (Stop) return;
        ByteString bytes = std::move(Pending.front());
        Pending.pop_front();
        // Unlocked during delivery so that further replies can be queued. InFlight drops only
        // afterwards, which keeps Flush waiting until the bytes are delivered.
        lock.unlock();
        DataReceived(bytes);
        lock.lock();
        --InFlight;
        Cond.notify_all();
    }
}

std::vector<ByteString> TFakeLink::Frames() {
    std::lock_guard<std::mutex> lock(Mutex);
    return ReceivedFrames;
}

std::vector<ByteString> TFakeLink::Sends() {
    std::lock_guard<std::mutex> lock(Mutex);
    return SendLog;
}

int TFakeLink::FramesWithCommand(int command) {
    int n = 0;
    for (const auto& f : Frames())
        if (f.size() > 1 && ByteAt(f, 1) == command) ++n;
    return n;
}

TFakeComm::TFakeComm(Framing framing, TFakeLink::Script script, int timeoutMs) {
    Comm.LoginRetryPause = 20;
    Comm.FailedConnectPause = 30;
    // The lambda keeps this object's address, so the object must stay where it is. Ownership
    // leaves with the returned pointer; LinkSeen merely points at the newest link.
    Comm.LinkSource = [this, framing, script, timeoutMs](TKXTDAcomm&, int) {
        auto link = std::make_unique<TFakeLink>(framing, script);
        link->Timeout = timeoutMs;
        LinkSeen = link.get();
        ++LinksCreated;
        return std::unique_ptr<TPipe>(std::move(link));
    };
}

TFakeLink& InstallLink(TKXTDAcomm& comm, Framing framing, TFakeLink::Script script, int timeoutMs) {
    TFakeLink* seen = nullptr;
    comm.LinkSource = [&seen, framing, script, timeoutMs](TKXTDAcomm&, int) {
        auto link = std::make_unique<TFakeLink>(framing, script);
        link->Timeout = timeoutMs;
        seen = link.get();
        return std::unique_ptr<TPipe>(std::move(link));
    };
    const int channel = framing == Framing::Tcp ? chLan : framing == Framing::Serial ? chRS232 : chUsb;
    comm.CreateLink(channel);
    // The lambda refers to the local variable seen, so it must not stay installed after this
    // function returns.
    comm.LinkSource = nullptr;
    seen->Open();
    comm.PadFrames = framing == Framing::Serial;
    comm.AckWindow = framing == Framing::Usb ? 1 : 8;
    return *seen;
}

}  // namespace pbx::test
