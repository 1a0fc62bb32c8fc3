/*
 * Builds the byte frames sent to the PBX and recognises and takes apart those that come back.
 * Variable messages are assembled as a body that Frame completes with header and checksum, while
 * fixed ones are literal bytes with their sum already in place; FrameForLink then adds the link
 * framing. On the receiving side FrameLengthAt and CheckFrameAt verify a frame inside the ring.
 * The functions that take a received frame as a ByteString expect it cut to that length, without
 * TCP/IP prefix or filling, and do not check the sum again. No state is kept between calls.
 */
#include "protocol/message_codec.h"

#include "protocol/record_values.h"

namespace pbx {

namespace {

// Exactly n bytes: filled with 00 or cut.
ByteString Sized(const ByteString& bytes, std::size_t n) {
    // Starting at 0 makes substr valid for an empty input too; it cuts long input, and resize then
    // fills short input.
    ByteString out = bytes.substr(0, n);
    out.resize(n, '\0');
    return out;
}

// The 6-byte block address with the high nibble of its second byte set.
ByteString AddressWithNibble(const ByteString& address, uint8_t nibble) {
    // Sizing comes first so that a[1] exists even when the address is empty or one byte long.
    ByteString a = Sized(address, 6);
    a[1] = static_cast<char>(SetNibble(ByteAt(a, 1), nibble, true));
    return a;
}

// Puts the 4-byte header before the body and the checksum after it, hence the reserve of body + 5.
// The body must stay within 255 bytes, because the receiving side reads only the low length byte
// at offset 3.
ByteString Frame(uint8_t type, uint8_t command, const ByteString& body) {
    ByteString f;
    f.reserve(body.size() + 5);
    f.push_back(static_cast<char>(type));
    f.push_back(static_cast<char>(command));
    f += BEWord(static_cast<uint16_t>(body.size()));
    f += body;
    return AddChecksum(f);
}

}  // namespace

uint8_t FrameSum(const ByteString& bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes) sum += c;
    return static_cast<uint8_t>(sum & 0xFF);
}

ByteString AddChecksum(const ByteString& bytes) {
    ByteString out = bytes;
    out.push_back(static_cast<char>(FrameSum(bytes)));
    return out;
}

ByteString FillTo132(const ByteString& bytes) { return Sized(bytes, 132); }

ByteString WrapForLink(const ByteString& bytes, bool isTcp) {
    if (!isTcp) return bytes;
    return BEWord(static_cast<uint16_t>(bytes.size())) + bytes;
}

// The filling follows the checksum and is not part of the frame's own length. It must come before
// the wrapping so that the TCP/IP prefix counts it: a filled frame gets the prefix 00 84 (132).
ByteString FrameForLink(const ByteString& frame, bool padFrames, bool isTcp) {
    return WrapForLink(padFrames ? FillTo132(frame) : frame, isTcp);
}

ByteString WakeUpForLink(bool isTcp) { return WrapForLink(Bytes({WakeUpByte}), isTcp); }

std::size_t FrameLengthAt(const TCircularPChar& p, const TCircularPChar& writePos) {
    // The stored count is checked before any byte is looked at, so only bytes
    // the receiving side has published are read.
    const std::size_t stored = p.DistanceTo(writePos);
    // Six stored bytes make the reads at offsets 0 and 3 valid.
    if (stored < 6) return 0;
    const uint8_t type = p.CharAt(0);
    if (type != 0x02 && type != 0x03) return 0;
    // Four header bytes and the checksum surround the body: the logout frame has 02 at offset 3,
    // so its length is 7 and its sum 09 lies at offset 6.
    const std::size_t length = static_cast<std::size_t>(p.CharAt(3)) + 5;
    if (stored < length) return 0;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < length; ++i) sum += p.CharAt(static_cast<std::ptrdiff_t>(i));
    if (static_cast<uint8_t>(sum & 0xFF) != p.CharAt(static_cast<std::ptrdiff_t>(length - 1))) return 0;
    return length;
}

TFrameCheck CheckFrameAt(const TCircularPChar& p, const TCircularPChar& writePos) {
    const std::size_t stored = p.DistanceTo(writePos);
    if (stored == 0) return TFrameCheck::Incomplete;
    const uint8_t type = p.CharAt(0);
    if (type != 0x02 && type != 0x03) return TFrameCheck::BadStart;
    // FrameLengthAt gives 0 for several reasons. With the start byte already accepted, what
    // remains is too few bytes or a wrong sum, and the lines below tell these two apart.
    if (FrameLengthAt(p, writePos) > 0) return TFrameCheck::Complete;
    if (stored < 6) return TFrameCheck::Incomplete;
    const std::size_t length = static_cast<std::size_t>(p.CharAt(3)) + 5;
    return stored < length ? TFrameCheck::Incomplete : TFrameCheck::BadChecksum;
}

int ReplyKind(const ByteString& frame) {
    if (frame.size() < 7) return -1;
    return ByteAt(frame, 6) >> 4;
}

// GetBEWord and GetBELong count positions from 1, unlike ByteAt and substr: position 8 is offsets
// 7 and 8.
uint16_t ReplyNumber(const ByteString& frame) { return GetBEWord(frame, 8); }

TReplyData ExtractData_read(const ByteString& frame) {
    // Checked first so that a short frame gets its own message and ReplyKind cannot return -1
    // below.
    if (frame.size() < 7) throw EExtractDataRead("ExtractData_read: length<7");
    std::size_t lengthOffset;
    switch (ReplyKind(frame)) {
        case 0: lengthOffset = 3; break;
        case 1: lengthOffset = 14; break;
        case 2:
        case 3: lengthOffset = 10; break;
        default: throw EExtractDataRead("ExtractData_read: DataLen error");
    }
    // A short frame can claim a kind whose length byte lies past its end, such as a 10-byte frame
    // of kind 1 (offset 14).
    if (lengthOffset >= frame.size()) throw EExtractDataRead("ExtractData_read: DataLen error");
    TReplyData d;
    d.Start = lengthOffset + 1;
    d.Length = ByteAt(frame, lengthOffset);
    // The final 1 is the checksum. For kind 1 with a length byte of 100, data starts at 15 and the
    // frame must have exactly 116 bytes, so a frame still carrying filling bytes is rejected.
    if (d.Start + d.Length + 1 != frame.size()) throw EExtractDataRead("ExtractData_read: DataLen error");
    return d;
}

ByteString ExtractReplyData(const ByteString& frame) {
    const TReplyData d = ExtractData_read(frame);
    return frame.substr(d.Start, d.Length);
}

// Joins in the order given, without looking at ReplyNumber, so the caller must supply the frames
// in sequence. One damaged frame raises the error and no partial data is returned.
ByteString JoinReplyData(const std::vector<ByteString>& frames) {
    ByteString data;
    for (const auto& f : frames) data += ExtractReplyData(f);
    return data;
}

// Length is preserved for the known models: 0x41 becomes 0x1A for model 2 and 0xBE for model 4. An
// unknown model yields an empty password, from which LoginFrame still builds a valid frame with
// the body 01 03.
ByteString CodePassword(const ByteString& password, int pbxModel) {
    ByteString coded = password;
    switch (pbxModel) {
        case 0:
        case 1:
        case 3: break;
        case 2:
        case 5:
        case 6:
            for (auto& c : coded) c = static_cast<char>(static_cast<uint8_t>(c) ^ 0x5B);
            break;
        case 4:
            for (auto& c : coded) c = static_cast<char>(static_cast<uint8_t>(c) ^ 0xFF);
            break;
        default: coded.clear(); break;
    }
    return coded;
}

ByteString LoginFrame(const ByteString& codedPassword) {
    return Frame(0x03, 0x01, Bytes({0x01, 0x03}) + codedPassword);
}

ByteString LogoutFrame() { return Bytes({0x03, 0x01, 0x00, 0x02, 0x03, 0x00, 0x09}); }

ByteString PbxTypeQueryFrame() { return Bytes({0x03, 0x01, 0x00, 0x05, 0x11, 0x01, 0x00, 0x00, 0x00, 0x1B}); }

ByteString FirmwareQueryFrame() {
    return Bytes({0x02, 0x11, 0x00, 0x0C, 0x02, 0x01, 0x21, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x63});
}

ByteString BlockReadRequest(const ByteString& address, uint16_t firstRecord, uint16_t recordCount,
                            uint16_t recordSize) {
    ByteString body = AddressWithNibble(address, 0);
    // The last word is the byte count requested, carried in 16 bits, so recordCount * recordSize
    // must not exceed 65535.
    body += BEWord(firstRecord) + BEWord(recordCount) + ByteString(6, '\0') + BEWord(recordSize) + Bytes({0, 0}) +
            BEWord(static_cast<uint16_t>(recordCount * recordSize));
    return Frame(0x02, 0x11, body);
}

ByteString BlockReadAck(uint16_t frameNumber) {
    return Frame(0x02, 0x13, BEWord(frameNumber) + Bytes({0x00, 0x08}));
}

ByteString BlockWriteFirstFrame(const ByteString& address, uint16_t firstRecord, uint16_t recordCount,
                                uint16_t recordSize, uint16_t totalBytes, const ByteString& data) {
    ByteString body = AddressWithNibble(address, 1);
    // 26 body bytes precede the data, which leaves room for at most 229 data bytes within the
    // 255-byte body limit. totalBytes covers the whole write, while the last word counts only this
    // frame's data.
    body += BEWord(firstRecord) + BEWord(recordCount) + ByteString(6, '\0') + BEWord(recordSize) + Bytes({0, 0}) +
            BEWord(totalBytes) + Bytes({0, 0}) + BEWord(static_cast<uint16_t>(data.size())) + data;
    return Frame(0x02, 0x01, body);
}

ByteString BlockWriteFurtherFrame(const ByteString& address, uint16_t k, bool last, const ByteString& data) {
    // The nibble tells the kind of frame: 1 on the first, 2 on a middle one, 3 on the last. Only
    // two address bytes are sent here, so 6 body bytes precede the data.
    const ByteString a = AddressWithNibble(address, last ? 3 : 2);
    return Frame(0x02, 0x01, a.substr(0, 2) + BEWord(k) + BEWord(static_cast<uint16_t>(data.size())) + data);
}

ByteString WholeBlockReadRequest(const ByteString& blockId) {
    return Frame(0x02, 0x31, Sized(blockId, 4) + Bytes({0x08, 0x00}));
}

ByteString WholeBlockReadAck(uint32_t value) { return Frame(0x02, 0x34, Bytes({0x00, 0x08}) + BELong(value)); }

ByteString WholeBlockReadClosing() { return Bytes({0x02, 0x36, 0x00, 0x02, 0x00, 0x00, 0x3A}); }

ByteString WholeBlockWriteRequest(const ByteString& blockId, uint32_t imageLength, uint16_t blocks) {
    return Frame(0x02, 0x21, Sized(blockId, 4) + BELong(imageLength) + BEWord(blocks) + Bytes({0x08, 0x00}));
}

// The flag at offset 8 is 0 on a block's last segment, the same layout ParseWholeBlockReadSegment
// reads. The data size is not checked here; 120 bytes give a length byte of 125.
ByteString WholeBlockWriteSegment(uint16_t block, uint16_t segment, bool more, const ByteString& data) {
    return Frame(0x02, 0x23, BEWord(block) + BEWord(segment) + Bytes({more ? 1 : 0}) + data);
}

ByteString WholeBlockWriteClosing(uint16_t blocks) { return Frame(0x02, 0x25, Bytes({0x00, 0x00}) + BEWord(blocks)); }

// The -1 equals no command byte, so the parsers can test the command before the frame size.
int FrameCommand(const ByteString& frame) { return frame.size() < 2 ? -1 : ByteAt(frame, 1); }

std::string BlockIdText(const ByteString& idOrAddress) {
    static const char digits[] = "0123456789ABCDEF";
    // Only a size of exactly 6 is taken as an address and loses its first two bytes; any other
    // size is spelled out whole.
    const ByteString id = idOrAddress.size() == 6 ? idOrAddress.substr(2) : idOrAddress;
    std::string text;
    for (std::size_t i = 0; i < id.size(); ++i) {
        text.push_back(digits[ByteAt(id, i) >> 4]);
        text.push_back(digits[ByteAt(id, i) & 0x0F]);
    }
    return text;
}

namespace {

// The login frame and the login reply both begin their body with 01 03.
bool HasLoginBody(const ByteString& frame) {
    return frame.size() >= 6 && ByteAt(frame, 0) == 0x03 && ByteAt(frame, 1) == 0x01 && ByteAt(frame, 4) == 0x01 &&
           ByteAt(frame, 5) == 0x03;
}

// The command bytes with which the PBX answers our requests: 01 the login,
// type query and logout (03-type), 02 a block write, 12 a block read, 22, 24
// and 26 the whole-block write, 32, 33 and 35 the whole-block read.
bool IsAnswerCommand(uint8_t command) {
    switch (command) {
        case 0x01: case 0x02: case 0x12: case 0x22: case 0x24: case 0x26: case 0x32: case 0x33: case 0x35: return true;
        default: return false;
    }
}

// The commands that answer this request. The firmware query's answer is
// recognised by its length alone: the command byte of its reply is not fixed
// (0x12 and 0x11 are both met), so only commands that answer another request
// are ruled out.
bool AnswersOwnCommand(const ByteString& request, uint8_t command) {
    const uint8_t type = ByteAt(request, 0), asked = ByteAt(request, 1);
    // Login, type query and logout all share command 01, so the command alone cannot separate
    // them; only the login body test in ReplyAnswers does.
    if (type == 0x03) return command == asked;
    // 0x12 is also the block read answer and IsAnswerCommand lists it, so it has to be admitted by
    // name.
    if (request == FirmwareQueryFrame()) return command == 0x12 || !IsAnswerCommand(command);
    return command == static_cast<uint8_t>(asked + 1);
}

}  // namespace

bool ReplyAnswers(const ByteString& request, const ByteString& reply) {
    // This also guards the reads of request bytes 0 and 1 and reply byte 1 further on. The single
    // wake-up byte, as a request, accepts any reply this way.
    if (request.size() < 6 || reply.size() < 2) return true;  // nothing to tell them apart by
    // A late login reply answers no later request.
    if (HasLoginBody(reply) && !HasLoginBody(request)) return false;
    // Passed over only when it positively answers another request of ours.
    const uint8_t command = ByteAt(reply, 1);
    return !IsAnswerCommand(command) || AnswersOwnCommand(request, command);
}

bool IsLoginReply(const ByteString& frame) { return frame.size() >= 48; }

bool IsLoginRefused(const ByteString& frame) { return frame.size() > 8 && ByteAt(frame, 8) == 0xFF; }

bool IsPbxTypeReply(const ByteString& frame) { return frame.size() >= 9; }

bool IsFirmwareReply(const ByteString& frame) { return frame.size() >= 36; }

// 0xFF becomes a space before trimming, so 0xFF at either end disappears and one inside the text
// stays as a space. The casts to uint8_t keep characters from 0x80 up from comparing as negative
// and being trimmed.
std::string FirmwareTextOf(const ByteString& frame) {
    std::string text = frame.size() > 16 ? frame.substr(16, 10) : std::string();
    for (auto& c : text)
        if (static_cast<uint8_t>(c) == 0xFF) c = ' ';
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<uint8_t>(text[first]) < 33) ++first;
    while (last > first && static_cast<uint8_t>(text[last - 1]) < 33) --last;
    return text.substr(first, last - first);
}

// The frame number sits at offsets 4 and 5; the two body bytes after it are not examined.
bool IsBlockWriteAck(const ByteString& frame, uint16_t lastFrame) {
    return frame.size() == 9 && frame.compare(0, 4, Bytes({0x02, 0x02, 0x00, 0x04})) == 0 &&
           GetBEWord(frame, 5) == lastFrame;
}

// A refusal is an acknowledgement carrying number 0xFFFF, so a lastFrame of 0xFFFF could not be
// told from one.
bool IsBlockWriteRefusal(const ByteString& frame) { return IsBlockWriteAck(frame, 0xFFFF); }

// The exact size is 4 header bytes, 2 unread bytes, 2 for the block count, 4 for the total and the
// checksum. On false, answer is left untouched.
bool ParseWholeBlockReadAnswer(const ByteString& frame, TWholeReadAnswer& answer) {
    if (frame.size() != 13 || FrameCommand(frame) != 0x32) return false;
    answer.Blocks = GetBEWord(frame, 7);
    answer.TotalLength = GetBELong(frame, 9);
    return true;
}

bool ParseWholeBlockReadSegment(const ByteString& frame, TWholeReadSegment& segment) {
    if (FrameCommand(frame) != 0x33 || frame.size() < 10) return false;
    const int n = ByteAt(frame, 3);
    // Block, segment and flag take 5 of the n body bytes, and the rest is data. n = 5 is a valid
    // segment without data in a 10-byte frame; n = 125 is the largest accepted.
    if (n < 5 || n - 5 > static_cast<int>(WholeBlockSegmentSize)) return false;
    if (frame.size() != static_cast<std::size_t>(n) + 5) return false;
    segment.Block = GetBEWord(frame, 5);
    segment.Segment = GetBEWord(frame, 7);
    segment.Last = ByteAt(frame, 8) == 0;
    // Taking n - 5 bytes leaves the checksum out of Data.
    segment.Data = frame.substr(9, static_cast<std::size_t>(n - 5));
    return true;
}

bool IsWholeBlockReadEnd(const ByteString& frame) { return FrameCommand(frame) == 0x35; }

bool IsWholeBlockWriteAnswer(const ByteString& frame) {
    return frame == Bytes({0x02, 0x22, 0x00, 0x02, 0x00, 0x00, 0x26});
}

bool ParseWholeBlockWriteAck(const ByteString& frame, uint32_t& value) {
    // Eleven bytes cover the value at offsets 6 to 9 plus the checksum; longer frames are accepted
    // too, and value changes only on success.
    if (FrameCommand(frame) != 0x24 || frame.size() < 11) return false;
    value = GetBELong(frame, 7);
    return true;
}

bool IsWholeBlockWriteFinalAnswer(const ByteString& frame) {
    return frame == Bytes({0x02, 0x26, 0x00, 0x02, 0x00, 0x00, 0x2A});
}

}  // namespace pbx
