#pragma once
// Cuts the byte stream that arrives from the PC into its messages: the
// wake-up byte or one frame, with the link framing taken off.
//   TCP/IP: every message is preceded by its 2-byte big-endian length.
//   RS-232: the wake-up byte travels alone; every frame is filled with 0x00
//           bytes to a 132-byte record, which the PBX reads whole.
//   USB:    frames back to back, no framing.
// Bytes arrive in any chunks: a message may be split over several chunks and
// one chunk may hold several messages.
#include <cstddef>
#include <functional>
#include <string>

#include "link/byte_string.h"

namespace pbx {

enum class TSimLink { Tcp, Serial, Usb };

const char* SimLinkName(TSimLink link);

class TPcStream {
public:
    using TWarn = std::function<void(const std::string&)>;

    explicit TPcStream(TSimLink link, TWarn warn = {}) : Link(link), Warn(std::move(warn)) {}

    void Append(const ByteString& bytes) { Pending.append(bytes); }
    // Takes the next whole message; false while it has not fully arrived.
    bool Next(ByteString& message);
    // Drops everything buffered (the connection ended).
    void Clear();
    // Drops everything buffered and reads the given link's framing from now on.
    void Reset(TSimLink link) {
        Clear();
        Link = link;
    }
    std::size_t Buffered() const { return Pending.size() - Pos; }

    static constexpr std::size_t SerialRecord = 132;

private:
    bool NextTcp(ByteString& message);
    bool NextSerial(ByteString& message);
    bool NextUsb(ByteString& message);
    // Skips bytes that cannot start a message (RS-232, USB).
    void SkipJunk();
    enum class THead { Nothing, WakeUp, Frame };
    // After SkipJunk: nothing buffered, a wake-up byte (taken into message) or
    // the start of a frame.
    THead SkipToMessage(ByteString& message);
    void Compact();

    TSimLink Link;
    TWarn Warn;
    ByteString Pending;
    std::size_t Pos = 0;
};

}  // namespace pbx
