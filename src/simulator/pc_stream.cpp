/*
 * Cuts the byte stream from the PC into messages by the framing rules of the link in use. Next
 * tries to take one message from Pending at Pos; one that is not yet complete stays buffered, and
 * Next returns false. Serial and USB skip bytes that can't start a message and hand out a wake-up
 * byte as a message of its own, while TCP/IP relies on a length in front of each message.
 */
#include "simulator/pc_stream.h"

#include "protocol/message_codec.h"

namespace pbx {

namespace {
bool StartsFrame(uint8_t b) { return b == 0x02 || b == 0x03; }
std::size_t WordAt(const ByteString& s, std::size_t pos) { return std::size_t{ByteAt(s, pos)} * 256 + ByteAt(s, pos + 1); }
}  // namespace

const char* SimLinkName(TSimLink link) {
    switch (link) {
        case TSimLink::Tcp: return "TCP/IP";
        case TSimLink::Serial: return "RS-232";
        case TSimLink::Usb: return "USB";
    }
    return "?";
}

bool TPcStream::Next(ByteString& message) {
    bool got = false;
    switch (Link) {
        case TSimLink::Tcp: got = NextTcp(message); break;
        case TSimLink::Serial: got = NextSerial(message); break;
        case TSimLink::Usb: got = NextUsb(message); break;
    }
    Compact();
    return got;
}

void TPcStream::Clear() {
    Pending.clear();
    Pos = 0;
}

void TPcStream::Compact() {
    // Erase consumed bytes only now and then, so that a long burst is not
    // copied once per frame.
    if (Pos == Pending.size()) {
        Clear();
    } else if (Pos > 4096 && Pos * 2 > Pending.size()) {
        // More than half the buffer is consumed here, so an erase moves fewer bytes than it drops.
        Pending.erase(0, Pos);
        Pos = 0;
    }
}

bool TPcStream::NextTcp(ByteString& message) {
    while (Buffered() >= 2) {
        // The length does not count its own two bytes: 00 05 needs 7 buffered bytes and yields a
        // message of 5.
        const std::size_t length = WordAt(Pending, Pos);
        if (length == 0) {
            if (Warn) Warn("TCP/IP message of length 0 skipped");
            Pos += 2;
            continue;
        }
        if (Buffered() < 2 + length) return false;
        message = Pending.substr(Pos + 2, length);
        Pos += 2 + length;
        return true;
    }
    return false;
}

void TPcStream::SkipJunk() {
    std::size_t skipped = 0;
    while (Pos < Pending.size()) {
        const uint8_t b = ByteAt(Pending, Pos);
        if (b == WakeUpByte || StartsFrame(b)) break;
        ++Pos;
        ++skipped;
    }
    if (skipped != 0 && Warn) Warn(std::to_string(skipped) + " byte(s) outside any frame skipped");
}

TPcStream::THead TPcStream::SkipToMessage(ByteString& message) {
    SkipJunk();
    if (Buffered() == 0) return THead::Nothing;
    if (ByteAt(Pending, Pos) != WakeUpByte) return THead::Frame;
    message = Pending.substr(Pos, 1);
    ++Pos;
    return THead::WakeUp;
}

bool TPcStream::NextSerial(ByteString& message) {
    if (THead head = SkipToMessage(message); head != THead::Frame) return head == THead::WakeUp;
    if (Buffered() < SerialRecord) return false;
    // A word of 10 gives a frame of 15 bytes; the other 117 of the record are filler.
    const std::size_t length = WordAt(Pending, Pos + 2) + 5;
    if (length > SerialRecord) {
        if (Warn) Warn("RS-232 frame of " + std::to_string(length) + " bytes does not fit its 132-byte record");
        message = Pending.substr(Pos, SerialRecord);
    } else {
        message = Pending.substr(Pos, length);
        for (std::size_t i = Pos + length; i < Pos + SerialRecord; ++i) {
            if (Pending[i] != '\0') {
                if (Warn) Warn("RS-232 record filled with a byte other than 0x00");
                break;
            }
        }
    }
    // The whole record is consumed whatever the frame's length, so reading goes on at the next
    // record.
    Pos += SerialRecord;
    return true;
}

bool TPcStream::NextUsb(ByteString& message) {
    if (THead head = SkipToMessage(message); head != THead::Frame) return head == THead::WakeUp;
    if (Buffered() < 4) return false;
    const std::size_t length = WordAt(Pending, Pos + 2) + 5;
    // Pos stays at the frame's start until all of it is there. No filler follows, so the next
    // message begins right behind it.
    if (Buffered() < length) return false;
    message = Pending.substr(Pos, length);
    Pos += length;
    return true;
}

}  // namespace pbx
