#pragma once
// The PBX frame and every message the program sends or expects.
//
// Frame: type (02 or 03), command, body length n (2 bytes, big-endian), the n
// body bytes, and a checksum: the sum of all preceding bytes modulo 256. The
// receiver takes the body length from offset 3 alone, so a PBX frame carries at
// most 255 body bytes. Offsets below are 0-based frame offsets.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "link/circular_pointer.h"

namespace pbx {

// ---- Frame building and link framing -------------------------------------

// Sum of the bytes modulo 256.
uint8_t FrameSum(const ByteString& bytes);
// The bytes with their FrameSum appended.
ByteString AddChecksum(const ByteString& bytes);
// Extended with 0x00 bytes, or cut, to exactly 132 bytes (the RS-232 frame size).
ByteString FillTo132(const ByteString& bytes);
// On TCP/IP: the 2-byte big-endian length, then the bytes; elsewhere unchanged.
ByteString WrapForLink(const ByteString& bytes, bool isTcp);
// The full link framing of one checksummed frame: FillTo132 when padFrames,
// then WrapForLink.
ByteString FrameForLink(const ByteString& frame, bool padFrames, bool isTcp);
// The wake-up byte as it travels: alone, never filled, with the TCP/IP prefix.
ByteString WakeUpForLink(bool isTcp);

// ---- Frame recognition in the receive ring --------------------------------

// Length of the complete frame that starts at p, given the ring's write
// position; 0 while no complete frame is there. A frame is complete when the
// byte at p is 02 or 03, at least 6 bytes are stored, L = (byte p+3) + 5 bytes
// are stored and the sum of the first L-1 bytes equals byte L-1. The TCP/IP
// length prefix must have been skipped by the caller. Reads only stored bytes.
std::size_t FrameLengthAt(const TCircularPChar& p, const TCircularPChar& writePos);

// What the bytes stored from p show, for a wait that wants to know early that
// a reply was spoilt on the line instead of waiting out the time-out.
enum class TFrameCheck {
    Incomplete,  // nothing yet, or the start of a frame whose rest is still due
    Complete,    // a whole frame with a good checksum (FrameLengthAt gives its length)
    BadStart,    // the first byte is not 02 or 03: a stray byte, or a frame's lost head
    BadChecksum, // as many bytes as the frame announces, but the sum does not match
};
TFrameCheck CheckFrameAt(const TCircularPChar& p, const TCircularPChar& writePos);

// ---- Block read reply data ------------------------------------------------

// Raised by ExtractData_read for a damaged block read reply frame.
class EExtractDataRead : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the data of a block read reply frame lies.
struct TReplyData {
    std::size_t Start = 0;   // offset of the first data byte (data-length offset + 1)
    std::size_t Length = 0;  // the data length byte
};

// High nibble of offset 6; -1 for a frame shorter than 7 bytes.
int ReplyKind(const ByteString& frame);
// Frame number of a multi-frame reply: offsets 7 and 8; 0 when missing.
uint16_t ReplyNumber(const ByteString& frame);
// Locates the data by the reply kind (0: length at 3, 1: at 14, 2 and 3: at 10)
// and checks that data start + length + checksum is the frame length. Raises
// EExtractDataRead "ExtractData_read: length<7" for a frame below 7 bytes and
// "ExtractData_read: DataLen error" for any other mismatch or an unknown kind.
TReplyData ExtractData_read(const ByteString& frame);
// The data part of one reply frame.
ByteString ExtractReplyData(const ByteString& frame);
// The data parts of the frames, in order.
ByteString JoinReplyData(const std::vector<ByteString>& frames);

// ---- Messages sent to the PBX (checksum included, no link framing) --------

const uint8_t WakeUpByte = 0x1B;

// The password as the model's login expects it: unchanged for models 0, 1
// and 3, each byte XOR 0x5B for 2, 5 and 6, inverted for 4, nothing otherwise.
ByteString CodePassword(const ByteString& password, int pbxModel);

ByteString LoginFrame(const ByteString& codedPassword);  // 03 01 00 (k+2) 01 03 pw sum
ByteString LogoutFrame();                                  // 03 01 00 02 03 00 09
ByteString PbxTypeQueryFrame();                            // 03 01 00 05 11 01 00 00 00 1B
ByteString FirmwareQueryFrame();                           // 02 11 00 0C 02 01 21 07 01 00 ... 18 63

// Block read request (27 bytes). The address is 6 bytes (shorter ones are
// filled with 00, longer ones cut); its second byte gets high nibble 0.
ByteString BlockReadRequest(const ByteString& address, uint16_t firstRecord, uint16_t recordCount,
                            uint16_t recordSize);
// Acknowledges the reply frame with the given number (its offsets 7 and 8).
ByteString BlockReadAck(uint16_t frameNumber);
// First frame of a block write: address (second byte high nibble 1), the
// record numbers, the total byte count and the first data bytes.
ByteString BlockWriteFirstFrame(const ByteString& address, uint16_t firstRecord, uint16_t recordCount,
                                uint16_t recordSize, uint16_t totalBytes, const ByteString& data);
// Further frame k >= 1 of a block write: the first two address bytes (second
// byte high nibble 2, or 3 on the last frame), W(k), W(m), the data.
ByteString BlockWriteFurtherFrame(const ByteString& address, uint16_t k, bool last, const ByteString& data);

// Whole-block transfers; the block id is 4 bytes (filled or cut like the address).
ByteString WholeBlockReadRequest(const ByteString& blockId);
// 02 34 00 06 00 08, then the four variable bytes as one big-endian number.
ByteString WholeBlockReadAck(uint32_t value);
ByteString WholeBlockReadClosing();  // 02 36 00 02 00 00 3A
ByteString WholeBlockWriteRequest(const ByteString& blockId, uint32_t imageLength, uint16_t blocks);
// Segment of up to 120 compressed bytes; more when further segments of the block follow.
ByteString WholeBlockWriteSegment(uint16_t block, uint16_t segment, bool more, const ByteString& data);
ByteString WholeBlockWriteClosing(uint16_t blocks);

// Most compressed bytes in one whole-block segment.
const std::size_t WholeBlockSegmentSize = 120;
// Size of one uncompressed (and most of one compressed) whole block.
const std::size_t WholeBlockSize = 16384;

// ---- Messages expected from the PBX ---------------------------------------

// "250A0200": how messages spell a block: its 4-byte id in hex digits. A
// 6-byte block address is spelled by its id (its last four bytes).
std::string BlockIdText(const ByteString& idOrAddress);

// Command byte (offset 1); -1 for a frame shorter than 2 bytes.
int FrameCommand(const ByteString& frame);

// Whether a complete reply frame can be the answer to a request frame (both
// checksummed, without link framing). Every reply recognised for the request
// is taken; a frame is passed over only when it is positively the answer to
// another request of ours: a login reply (body 01 03) to anything but the
// login, or a command with which the PBX answers other requests (0x11 -> 0x12,
// 0x01 -> 0x02, 0x21 -> 0x22, 0x23 -> 0x24, 0x25 -> 0x26, 0x31 -> 0x32/33/35;
// 01 for the 03-type login, type query and logout). The firmware reply is
// recognised by its length alone, so the firmware query takes any other command.
bool ReplyAnswers(const ByteString& request, const ByteString& reply);

// Login reply: at least 48 bytes; byte 8 = 0xFF means the password was refused.
bool IsLoginReply(const ByteString& frame);
bool IsLoginRefused(const ByteString& frame);
// PBX type reply: at least 9 bytes.
bool IsPbxTypeReply(const ByteString& frame);
// Firmware reply: at least 36 bytes.
bool IsFirmwareReply(const ByteString& frame);
// The firmware text: offsets 16 to 25, 0xFF as space, trimmed of characters
// below code 33. Only meaningful for a firmware reply.
std::string FirmwareTextOf(const ByteString& frame);

// Block write acknowledgement: exactly 9 bytes, 02 02 00 04, W(lastFrame) at 4.
bool IsBlockWriteAck(const ByteString& frame, uint16_t lastFrame);
// A negative block write acknowledgement: 02 02 00 04 FF FF ..: the PBX refused the burst.
bool IsBlockWriteRefusal(const ByteString& frame);

struct TWholeReadAnswer {
    uint16_t Blocks = 0;
    uint32_t TotalLength = 0;
};
// Whole-block read answer: exactly 13 bytes, command 0x32, blocks at 6, total at 8.
bool ParseWholeBlockReadAnswer(const ByteString& frame, TWholeReadAnswer& answer);

struct TWholeReadSegment {
    uint16_t Block = 0;
    uint16_t Segment = 0;
    bool Last = false;    // offset 8 is 0
    ByteString Data;      // from offset 9, (byte 3) - 5 bytes, at most 120
};
// Whole-block read segment: command 0x33. False for another command, a
// length byte below 5 or one that gives more than 120 bytes, or a frame whose
// length does not match its length byte.
bool ParseWholeBlockReadSegment(const ByteString& frame, TWholeReadSegment& segment);
// Whole-block read end: command 0x35.
bool IsWholeBlockReadEnd(const ByteString& frame);
// Whole-block write answer: exactly 02 22 00 02 00 00 26.
bool IsWholeBlockWriteAnswer(const ByteString& frame);
// Whole-block write acknowledgement: command 0x24, offsets 6 to 9 big-endian.
bool ParseWholeBlockWriteAck(const ByteString& frame, uint32_t& value);
// Whole-block write final answer: exactly 02 26 00 02 00 00 2A.
bool IsWholeBlockWriteFinalAnswer(const ByteString& frame);

}  // namespace pbx
