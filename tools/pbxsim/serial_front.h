#pragma once
// The RS-232 front of the simulator: a pseudo-terminal that the PC opens like a
// serial port, reached through a fixed path (a symbolic link to the pty's
// device). It speaks the RS-232 framing: the PC's frames arrive filled to
// 132 bytes and the wake-up byte alone; replies go out back to back, unfilled.
//
// The front counts the sizes of the PC's frames (each frame with the 0x00 fill
// behind it), so that a test can check that every one was exactly 132 bytes.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "link/byte_string.h"
#include "simulator/PbxEngine.h"
#include "simulator/line_pace.h"

namespace pbx::sim {

// Splits the PC's byte stream into records as the PC sent them: the wake-up
// byte alone, or a frame with the 0x00 bytes that follow it (the fill), up to
// 132 bytes; counts the record sizes.
class TSerialRecordCounter {
public:
    static constexpr std::size_t Record = 132;

    void Feed(const ByteString& bytes);
    // Ends the record in progress (the line was closed).
    void Flush();

    uint64_t WakeUps = 0;
    uint64_t StrayBytes = 0;                 // bytes outside any frame
    std::map<std::size_t, uint64_t> Sizes;   // record size -> how many

    uint64_t Frames() const;
    // "PC frames 57, sizes 132x57, wake-up bytes 3, stray bytes 0"
    std::string Summary() const;

private:
    void Take(uint8_t b);
    void End();
    enum class TState { Idle, Frame, Fill } State = TState::Idle;
    std::size_t Size = 0;      // bytes of the current record so far
    std::size_t Length = 0;    // frame length from its header (0 until known)
};

class TSerialFront {
public:
    // The engine must have been created with TSimLink::Serial; its output goes
    // through SendReply. With lineBps above 0 the bytes of both directions
    // take as long as on a serial line of that speed (10 bits a byte).
    TSerialFront(TPbxEngine& engine, int latencyMs, bool verbose, long lineBps = 0);
    // Closes the pty and removes the link, when it still points to it.
    ~TSerialFront();
    TSerialFront(const TSerialFront&) = delete;
    TSerialFront& operator=(const TSerialFront&) = delete;

    // Opens a pseudo-terminal and points linkPath at its device (replacing an
    // older symbolic link in one step; anything else at that path is left
    // alone and is an error). Throws std::runtime_error on failure.
    void Open(const std::string& linkPath);
    // Serves until stopFd becomes readable.
    void Run(int stopFd);
    // The engine's output callback: queues the reply for sending after the latency.
    void SendReply(const ByteString& bytes);

    const std::string& DevicePath() const { return SlavePath; }
    const TSerialRecordCounter& Counter() const { return Records; }
    // The PC's line settings as the pty holds them, e.g. "9600 8N1 RTS/CTS".
    std::string LineText() const;

private:
    using TClock = std::chrono::steady_clock;
    struct TQueued {
        TClock::time_point Due;
        ByteString Bytes;
        bool Close = false;  // hang up instead of sending
    };

    void CreatePty();
    void ClosePty();
    void PointLink();
    void ReadPc();
    void TakePc(const ByteString& bytes);
    void Flush();
    void WriteAll(const ByteString& bytes);
    void HangUp();
    int PollTimeoutMs() const;

    TPbxEngine& Engine;
    std::chrono::milliseconds Latency;
    bool Verbose;
    std::string LinkPath;
    std::string SlavePath;
    int Master = -1;
    int HeldSlave = -1;  // keeps the line up (and its settings) while the PC has it closed
    bool Closing = false;
    std::deque<TQueued> Queue;
    TLinePace ToPc;
    TPacedArrivals Arriving;  // the PC's bytes still on the paced line
    TSerialRecordCounter Records;
};

// pbxsim --serial-link: opens the line at linkPath, routes the engine's replies
// (through `reply`) to it, prints "pbxsim: serial line PATH" on standard output
// when ready, serves until stopFd is readable, then prints the summary of the
// PC's frames on standard error:
//   "pbxsim: serial: PC frames 57, sizes 132x57, wake-up bytes 3, stray bytes 0, line 9600 8N1 RTS/CTS"
void ServeSerialLine(TPbxEngine& engine, std::function<void(const ByteString&)>& reply, const std::string& linkPath,
                     int latencyMs, bool verbose, int stopFd, long lineBps = 0);

}  // namespace pbx::sim
