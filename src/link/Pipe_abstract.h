#pragma once
// TPipe: the abstract byte link to the PBX. It sends the byte strings it is
// given and drops every received byte, in arrival order, into its 8192-byte
// receive ring. It knows nothing of frames.
//
// One writer (the receiving side: a link's thread or a library callback) and
// one reader (the thread that talks to the PBX). The writer stores the bytes
// before it publishes the new write index with release ordering; the reader
// loads the index with acquire ordering, so every byte before it is visible.
// DataEvent is the only wake-up between the two.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "link/byte_string.h"
#include "link/circular_pointer.h"

namespace pbx {

// Auto-reset event: SetEvent wakes one wait; a successful wait resets it.
class TDataEvent {
public:
    void SetEvent();
    void ResetEvent();
    // Waits up to the given time; true when the event was set (it is reset again).
    bool WaitFor(int milliseconds);

private:
    std::mutex Mutex;
    std::condition_variable Cond;
    bool Signalled = false;
};

class TPipe {
public:
    static constexpr std::size_t RingSize = 8192;

    TPipe();
    virtual ~TPipe();
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    // Starts the connection; true when the link can carry bytes.
    virtual bool Open() { return true; }
    // Stops the receiving side and releases the port, socket or device.
    virtual void Close() {}
    // True while the link can carry bytes.
    virtual bool Connected() = 0;
    // Asked while nothing is exchanged: whether the PBX is still at the other
    // end, found without sending it anything (a socket the PBX closed, a
    // serial line that hung up or dropped DSR, a USB device unplugged).
    virtual bool StillThere() { return Connected(); }
    // What a lost link of this kind is called, in the words a failed exchange uses.
    virtual std::string LostText() const { return "the link was closed"; }
    // Hands the bytes over as one write; whether the link took them.
    virtual bool Send(const ByteString& data) = 0;

    // Whether every frame on this link travels behind a 2-byte length (TCP/IP).
    virtual bool UsesLengthPrefix() const { return false; }
    // RS-232: whether the line's DSR signal is on; other links have no such line.
    virtual bool DsrOn() { return true; }

    // Forgets what was received so far: the data event is reset, and a reader
    // that takes WritePos() afterwards starts behind every byte stored. The
    // storage and the write position belong to the receiving side, which may be
    // storing a late reply right now: they are left alone, so this is safe
    // with a writer running.
    void Clear();
    // The receive time-out counts from now.
    void StartTimer();
    // More than Timeout ms since the last StartTimer or arrival.
    bool TimedOut() const;
    // Milliseconds until TimedOut turns true (0 when it already is).
    int RemainingMs() const;
    // The link's millisecond clock, for marking when a wait begins.
    int64_t Ticks() const { return TickCount(); }
    // A wait that began at `start` is over: TimedOut, or one whole time-out
    // has passed since the wait began, however many bytes arrived meanwhile
    // (a peer sending noise restarts the time-out with every byte).
    bool WaitOver(int64_t start) const;
    // Milliseconds until WaitOver(start) turns true (0 when it already is).
    int RemainingMs(int64_t start) const;
    // Stores a received batch: the time-out restarts, the bytes go into the
    // ring in order, then DataEvent is set once. An empty batch does nothing.
    void DataReceived(const ByteString& data);
    void ClearError() { ErrorCode = 0; }

    // The ring's write position, as published by the receiving side.
    TCircularPChar WritePos() const;
    // The ring memory (for tests and diagnostics).
    const uint8_t* StorageData() const { return Storage; }

    int Timeout = 0;                 // receive time-out in ms, set by each link
    // Called between the short steps of a long wait inside Open (a TCP/IP
    // connect takes up to ConnectWait): a window stays alive meanwhile. A
    // handler it runs may Close the link; Open then fails.
    std::function<void()> WhileOpening;
    bool Busy = false;               // an exchange is waiting (reader thread only)
    std::atomic<int> ErrorCode{0};   // last link error; 0 = none
    TDataEvent DataEvent;            // set after every stored batch

protected:
    // Millisecond tick of a steady clock. Virtual so that tests can drive time.
    virtual int64_t TickCount() const;
    // Stores the bytes and sets DataEvent without restarting the time-out
    // (the USB link counts its time-out from the send only).
    void StoreReceived(const ByteString& data);

private:
    uint8_t Storage[RingSize] = {};
    std::atomic<std::size_t> WriteIndex{0};
    std::atomic<int64_t> ActivityTick{0};
};

}  // namespace pbx
