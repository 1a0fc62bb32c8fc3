/*
 * Turns values into framed PBX replies and takes framed requests apart, holding no state between
 * calls. Builders hand a body to Frame, which puts a four-byte header before it and a checksum
 * after it; two fixed answers are written out as literal bytes. Field parsers check validity, type
 * and command through IsFrameOf, then the size, and only then read, so a short frame never yields
 * half-read values. Offsets given to ByteAt and substr count from 0, positions given to GetBEWord
 * and GetBELong from 1: position 11 is offset 10.
 */
#include "protocol/pbx_replies.h"

#include <stdexcept>

#include "protocol/message_codec.h"
#include "protocol/record_values.h"

namespace pbx {

namespace {

// The length is a word at offsets 2 and 3, but IsWholeFrame compares only its low byte with the
// size, so a body must stay within 255 bytes to be recognised.
ByteString Frame(uint8_t type, uint8_t command, const ByteString& body) {
    ByteString f;
    f.push_back(static_cast<char>(type));
    f.push_back(static_cast<char>(command));
    f += BEWord(static_cast<uint16_t>(body.size()));
    f += body;
    return AddChecksum(f);
}

bool IsFrameOf(const ByteString& frame, uint8_t type, uint8_t command) {
    return IsWholeFrame(frame) && ByteAt(frame, 0) == type && ByteAt(frame, 1) == command;
}

}  // namespace

bool IsWholeFrame(const ByteString& frame) {
    if (frame.size() < 5) return false;
    const uint8_t type = ByteAt(frame, 0);
    if (type != 0x02 && type != 0x03) return false;
    if (frame.size() != static_cast<std::size_t>(ByteAt(frame, 3)) + 5) return false;
    return FrameSum(frame.substr(0, frame.size() - 1)) == ByteAt(frame, frame.size() - 1);
}

ByteString BuildLoginReply(bool accepted, const ByteString& info) {
    ByteString body = Bytes({0x01, 0x03, 0x00, 0x00, accepted ? 0x00 : 0xFF}) + info;
    if (body.size() < 43) body.resize(43, '\0');
    return Frame(0x03, 0x01, body);
}

ByteString BuildFirmwareReply(const ByteString& text) {
    ByteString t = text.substr(0, 10);
    t.resize(10, '\xFF');
    // Command 0x12 is also that of the block read replies; the zero at offset 6 gives this frame
    // kind 0 there.
    return Frame(0x02, 0x12, ByteString(12, '\0') + t + ByteString(9, '\0'));
}

ByteString BuildPbxTypeReply(const ByteString& body) {
    ByteString b = body;
    if (b.size() < 4) b.resize(4, '\0');
    return Frame(0x03, 0x01, b);
}

std::size_t BlockReadReplyCapacity(int kind) {
    switch (kind) {
        case 0: return 255;
        case 1: return 255 - 11;  // body: 10 header bytes (offsets 4..13), the length byte, the data
        case 2:
        case 3: return 255 - 7;
        default: return 0;
    }
}

ByteString BuildBlockReadReply(int kind, uint16_t number, const ByteString& data) {
    if (kind < 0 || kind > 3) throw std::invalid_argument("BuildBlockReadReply: kind must be 0 to 3");
    if (data.size() > BlockReadReplyCapacity(kind))
        throw std::invalid_argument("BuildBlockReadReply: too much data for one frame");
    ByteString frame;
    if (kind == 0) {
        frame = Frame(0x02, 0x12, data);
    } else {
        ByteString body = Bytes({0x00, 0x00, kind << 4}) + BEWord(number);
        if (kind == 1) body += ByteString(5, '\0');  // offsets 9..13, not interpreted by the program
        else body += ByteString(1, '\0');            // offset 9
        body.push_back(static_cast<char>(data.size()));
        body += data;
        frame = Frame(0x02, 0x12, body);
    }
    // Kinds 1 to 3 write their own kind byte, so only kind 0 can fail here: data 00 00 25 puts
    // 0x25 at offset 6, which reads as kind 2.
    if (ReplyKind(frame) != kind)
        throw std::invalid_argument("BuildBlockReadReply: a single reply's third data byte must be below 0x10");
    return frame;
}

// One acknowledgement answers a whole burst: with a window of 4, WriteBlock sends frames 0 to 3
// and then accepts only number 3.
ByteString BuildBlockWriteAck(uint16_t lastFrame) { return Frame(0x02, 0x02, BEWord(lastFrame) + Bytes({0, 0})); }

ByteString BuildWholeBlockReadAnswer(uint16_t blocks, uint32_t totalLength) {
    return Frame(0x02, 0x32, Bytes({0, 0}) + BEWord(blocks) + BELong(totalLength));
}

// RunReadWholeBlock copies segment s to s x 120 and fails on a gap, so the segments before a
// block's last must carry the full 120 bytes.
ByteString BuildWholeBlockReadSegment(uint16_t block, uint16_t segment, bool last, const ByteString& data) {
    if (data.size() > WholeBlockSegmentSize)
        throw std::invalid_argument("BuildWholeBlockReadSegment: more than 120 bytes");
    return Frame(0x02, 0x33, BEWord(block) + BEWord(segment) + Bytes({last ? 0 : 1}) + data);
}

ByteString BuildWholeBlockReadEnd() { return Frame(0x02, 0x35, Bytes({0, 0})); }

ByteString BuildWholeBlockWriteAnswer() { return Bytes({0x02, 0x22, 0x00, 0x02, 0x00, 0x00, 0x26}); }

// WriteWholeBlock expects the count of segments so far in the low word (8 after segments 0 to 7),
// block number + 1 in the high word after a block's last segment, and 0xFFFFFFFF after the last
// block.
ByteString BuildWholeBlockWriteAck(uint32_t value) { return Frame(0x02, 0x24, Bytes({0, 0}) + BELong(value)); }

ByteString BuildWholeBlockWriteFinalAnswer() { return Bytes({0x02, 0x26, 0x00, 0x02, 0x00, 0x00, 0x2A}); }

bool ParseLoginFrame(const ByteString& frame, ByteString& codedPassword) {
    // Seven bytes are the header, 01 03 and the checksum, so a frame of exactly 7 gives an empty
    // password.
    if (!IsFrameOf(frame, 0x03, 0x01) || frame.size() < 7) return false;
    if (ByteAt(frame, 4) != 0x01 || ByteAt(frame, 5) != 0x03) return false;
    codedPassword = frame.substr(6, frame.size() - 7);
    return true;
}

bool IsLogoutFrame(const ByteString& frame) { return frame == LogoutFrame(); }
bool IsPbxTypeQuery(const ByteString& frame) { return frame == PbxTypeQueryFrame(); }
bool IsFirmwareQuery(const ByteString& frame) { return frame == FirmwareQueryFrame(); }

bool ParseBlockReadRequest(const ByteString& frame, TBlockReadRequest& request) {
    if (!IsFrameOf(frame, 0x02, 0x11) || frame.size() != 27) return false;
    request.Address = frame.substr(4, 6);
    request.FirstRecord = GetBEWord(frame, 11);
    request.RecordCount = GetBEWord(frame, 13);
    request.RecordSize = GetBEWord(frame, 21);
    request.TotalBytes = GetBEWord(frame, 25);
    return true;
}

bool ParseBlockReadAck(const ByteString& frame, uint16_t& frameNumber) {
    if (!IsFrameOf(frame, 0x02, 0x13) || frame.size() != 9) return false;
    frameNumber = GetBEWord(frame, 5);
    return true;
}

bool ParseBlockWriteFrame(const ByteString& frame, TBlockWriteFrame& parsed) {
    if (!IsFrameOf(frame, 0x02, 0x01) || frame.size() < 11) return false;
    const int nibble = ByteAt(frame, 5) >> 4;
    // Cleared before the layout checks, so fields of an earlier frame do not linger; a false
    // return after this leaves it empty.
    parsed = TBlockWriteFrame{};
    if (nibble == 1) {
        if (frame.size() < 31) return false;
        const std::size_t m = GetBEWord(frame, 29);
        if (frame.size() != 31 + m) return false;
        // A write that fits in one frame has First set and Last clear, so its end shows only from
        // TotalBytes.
        parsed.First = true;
        parsed.Address = frame.substr(4, 6);
        parsed.FirstRecord = GetBEWord(frame, 11);
        parsed.RecordCount = GetBEWord(frame, 13);
        parsed.RecordSize = GetBEWord(frame, 21);
        parsed.TotalBytes = GetBEWord(frame, 25);
        parsed.Data = frame.substr(30, m);
        return true;
    }
    if (nibble == 2 || nibble == 3) {
        const std::size_t m = GetBEWord(frame, 9);
        if (frame.size() != 11 + m) return false;
        parsed.Last = nibble == 3;
        parsed.Address = frame.substr(4, 2);
        parsed.Number = GetBEWord(frame, 7);
        parsed.Data = frame.substr(10, m);
        return true;
    }
    return false;
}

bool ParseWholeBlockReadRequest(const ByteString& frame, ByteString& blockId) {
    if (!IsFrameOf(frame, 0x02, 0x31) || frame.size() != 11) return false;
    blockId = frame.substr(4, 4);
    return true;
}

// RunReadWholeBlock sends the block and the next segment (0x00020008 after segment 7 of block 2,
// window 8), the blocks done in the high word after a block, and 0xFFFFFFFF at the end.
bool ParseWholeBlockReadAck(const ByteString& frame, uint32_t& value) {
    if (!IsFrameOf(frame, 0x02, 0x34) || frame.size() != 11) return false;
    value = GetBELong(frame, 7);
    return true;
}

bool IsWholeBlockReadClosing(const ByteString& frame) { return frame == WholeBlockReadClosing(); }

bool ParseWholeBlockWriteRequest(const ByteString& frame, TWholeBlockWriteRequest& request) {
    if (!IsFrameOf(frame, 0x02, 0x21) || frame.size() != 17) return false;
    request.BlockId = frame.substr(4, 4);
    // Counts the image before compression, whereas the segments that follow carry compressed
    // bytes.
    request.ImageLength = GetBELong(frame, 9);
    request.Blocks = GetBEWord(frame, 13);
    return true;
}

bool ParseWholeBlockWriteSegment(const ByteString& frame, TWholeBlockWriteSegment& segment) {
    if (!IsFrameOf(frame, 0x02, 0x23) || frame.size() < 10) return false;
    segment.Block = GetBEWord(frame, 5);
    segment.Segment = GetBEWord(frame, 7);
    segment.More = ByteAt(frame, 8) != 0;
    segment.Data = frame.substr(9, frame.size() - 10);
    return true;
}

bool ParseWholeBlockWriteClosing(const ByteString& frame, uint16_t& blocks) {
    if (!IsFrameOf(frame, 0x02, 0x25) || frame.size() != 9) return false;
    blocks = GetBEWord(frame, 7);
    return true;
}

}  // namespace pbx
