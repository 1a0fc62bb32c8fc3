#pragma once
// The PBX's side of every message: builders of the replies the PBX sends and
// parsers of the requests the program sends. They are the exact inverse of the
// program's builders and recognisers (message_codec.h) and serve the PBX
// simulator and the tests. All frames carry their checksum, no link framing.
#include <cstdint>
#include <string>

#include "link/byte_string.h"

namespace pbx {

// ---- Replies from the PBX -------------------------------------------------

// Login reply, 48 bytes or more: 03 01 00 n 01 03 00 00, then 0x00 (accepted)
// or 0xFF (password refused) at offset 8, then info, filled with 00 to 48 bytes.
ByteString BuildLoginReply(bool accepted, const ByteString& info = {});
// Firmware reply, 36 bytes: the text (cut or filled with 0xFF) at offsets 16 to 25.
ByteString BuildFirmwareReply(const ByteString& text);
// PBX type reply: 03 01, the body filled with 00 to at least 4 bytes (9-byte frame).
ByteString BuildPbxTypeReply(const ByteString& body);

// Block read reply frame of the given kind (0 single, 1 first, 2 middle,
// 3 last) and frame number (ignored by kind 0). The data goes after its length
// byte (offset 3, 14 or 10). Kind 0 puts the data right after the frame header,
// so its third data byte lies at offset 6 and must have high nibble 0 (the kind).
// Throws std::invalid_argument when the frame could not be read back as given
// (too much data for one frame, or a kind-0 frame that would not read as kind 0).
ByteString BuildBlockReadReply(int kind, uint16_t number, const ByteString& data);
// Most data bytes a block read reply frame of this kind can carry.
std::size_t BlockReadReplyCapacity(int kind);
// Block write acknowledgement: 02 02 00 04 W(lastFrame) 00 00 sum (9 bytes).
ByteString BuildBlockWriteAck(uint16_t lastFrame);

// Whole-block read answer, 13 bytes: command 0x32, W(blocks) at 6, L(total) at 8.
ByteString BuildWholeBlockReadAnswer(uint16_t blocks, uint32_t totalLength);
// Whole-block read segment: 02 33 00 (m+5) W(block) W(segment) (00 on a block's
// last segment, else 01) data. Throws std::invalid_argument above 120 bytes.
ByteString BuildWholeBlockReadSegment(uint16_t block, uint16_t segment, bool last, const ByteString& data);
// Whole-block read end: 02 35 00 02 00 00 sum.
ByteString BuildWholeBlockReadEnd();
// Whole-block write answer: 02 22 00 02 00 00 26.
ByteString BuildWholeBlockWriteAnswer();
// Whole-block write acknowledgement: 02 24 00 06 00 00 L(value) sum.
ByteString BuildWholeBlockWriteAck(uint32_t value);
// Whole-block write final answer: 02 26 00 02 00 00 2A.
ByteString BuildWholeBlockWriteFinalAnswer();

// ---- Requests from the program --------------------------------------------

// Login frame (type 03, command 01, body 01 03 then the coded password).
bool ParseLoginFrame(const ByteString& frame, ByteString& codedPassword);
bool IsLogoutFrame(const ByteString& frame);
bool IsPbxTypeQuery(const ByteString& frame);
bool IsFirmwareQuery(const ByteString& frame);

struct TBlockReadRequest {
    ByteString Address;  // 6 bytes as sent (second byte high nibble 0)
    uint16_t FirstRecord = 0;
    uint16_t RecordCount = 0;
    uint16_t RecordSize = 0;
    uint16_t TotalBytes = 0;
};
// Block read request: 27 bytes, type 02, command 0x11.
bool ParseBlockReadRequest(const ByteString& frame, TBlockReadRequest& request);
// Block read acknowledgement: 9 bytes, command 0x13; the acknowledged frame number.
bool ParseBlockReadAck(const ByteString& frame, uint16_t& frameNumber);

struct TBlockWriteFrame {
    bool First = false;  // first-frame layout (address nibble 1)
    bool Last = false;   // further frame marked last (nibble 3)
    ByteString Address;  // 6 bytes on the first frame, the first 2 on further frames
    uint16_t Number = 0; // 0 for the first frame, k for further frames
    uint16_t FirstRecord = 0, RecordCount = 0, RecordSize = 0, TotalBytes = 0;  // first frame only
    ByteString Data;
};
// Block write frame: type 02, command 0x01, either layout.
bool ParseBlockWriteFrame(const ByteString& frame, TBlockWriteFrame& parsed);

// Whole-block read request (command 0x31): the 4-byte block id.
bool ParseWholeBlockReadRequest(const ByteString& frame, ByteString& blockId);
// Whole-block read acknowledgement (command 0x34): the four variable bytes.
bool ParseWholeBlockReadAck(const ByteString& frame, uint32_t& value);
// Whole-block read closing: 02 36 00 02 00 00 3A.
bool IsWholeBlockReadClosing(const ByteString& frame);

struct TWholeBlockWriteRequest {
    ByteString BlockId;
    uint32_t ImageLength = 0;
    uint16_t Blocks = 0;
};
bool ParseWholeBlockWriteRequest(const ByteString& frame, TWholeBlockWriteRequest& request);

struct TWholeBlockWriteSegment {
    uint16_t Block = 0;
    uint16_t Segment = 0;
    bool More = false;
    ByteString Data;
};
bool ParseWholeBlockWriteSegment(const ByteString& frame, TWholeBlockWriteSegment& segment);
// Whole-block write closing (command 0x25): the number of blocks.
bool ParseWholeBlockWriteClosing(const ByteString& frame, uint16_t& blocks);

// True when the bytes form one whole frame: a valid type, the length of its
// length byte at offset 3 and a correct checksum.
bool IsWholeFrame(const ByteString& frame);

}  // namespace pbx
