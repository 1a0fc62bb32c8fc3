#pragma once
// A scripted in-process PBX link for the communication object's tests. Every
// Send is split into the frames it carries (the link framing removed: TCP/IP
// prefix, RS-232 fill); each frame goes to the script, which answers through
// Reply. Answers are delivered through DataReceived from a worker thread, as a
// real link's receive thread would, unless Async is off.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/Pipe_abstract.h"
#include "protocol/CommKXTDA.h"

namespace pbx::test {

enum class Framing { Usb, Serial, Tcp };

class TFakeLink : public TPipe {
public:
    using Script = std::function<void(TFakeLink& link, const ByteString& frame)>;
    using BurstScript = std::function<void(TFakeLink& link, const std::vector<ByteString>& frames)>;

    explicit TFakeLink(Framing framing, Script script = {});
    ~TFakeLink() override;

    bool Open() override;
    void Close() override;
    bool Connected() override { return IsOpen; }
    bool Send(const ByteString& data) override;
    bool UsesLengthPrefix() const override { return LinkFraming == Framing::Tcp; }
    bool DsrOn() override { return Dsr; }

    // Answers with one frame (wrapped for the link) or raw bytes.
    void Reply(const ByteString& frame);
    void ReplyRaw(const ByteString& bytes);
    // Waits until every answer so far has been stored in the ring.
    void Flush();

    // Thread-safe copies of what the program sent.
    std::vector<ByteString> Frames();  // every frame received, unwrapped; the wake-up as 1B
    std::vector<ByteString> Sends();   // every Send call as it came
    int FramesWithCommand(int command);

    Framing LinkFraming;
    Script OnFrame;
    BurstScript OnBurst;  // after OnFrame: every frame of one Send together
    bool OpenResult = true;
    bool Dsr = true;
    bool Async = true;
    int OpenCount = 0;
    int CloseCount = 0;

private:
    void Worker();
    ByteString Wrap(const ByteString& frame) const;

    bool IsOpen = false;
    std::mutex Mutex;
    std::condition_variable Cond;
    std::deque<ByteString> Pending;
    int InFlight = 0;
    bool Stop = false;
    std::vector<ByteString> ReceivedFrames;
    std::vector<ByteString> SendLog;
    std::thread Thread;
};

// A communication object whose links are fake links built by the test.
// Link() after Connect is the fake link.
struct TFakeComm {
    TKXTDAcomm Comm;
    TFakeLink* LinkSeen = nullptr;
    int LinksCreated = 0;
    TFakeComm(Framing framing, TFakeLink::Script script, int timeoutMs = 300);
    TFakeLink& Link() { return *LinkSeen; }
};

// Installs a fake link as the current, connected link of a communication
// object, without a login: for the transfer tests.
TFakeLink& InstallLink(TKXTDAcomm& comm, Framing framing, TFakeLink::Script script, int timeoutMs = 300);

}  // namespace pbx::test
