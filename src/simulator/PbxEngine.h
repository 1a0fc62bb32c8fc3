#pragma once
// TPbxEngine: the PBX side of the programming protocol, without any I/O of its
// own. A front (TCP server, pseudo-terminal, USB stand-in, in-process test
// link) hands it the bytes that arrive from the PC, in whatever chunks they
// come, and sends on the reply bytes the engine emits through its output
// callback. Replies are already framed for the front's link.
//
// The engine answers the login (password coded by the model), the identity
// queries, the logout and the four table transfers, reading and changing a
// TPbxProgramme. It waits for the PC's acknowledgements where the protocol
// asks for them and can be told to commit faults (PbxFaults.h).
//
// Decisions the PC side leaves to the PBX:
// - Only the login is answered before a successful login; anything else is
//   ignored (and noted as a protocol error).
// - The logout is answered with the logout frame itself.
// - The PBX type query is answered with the type reply the programme holds
//   (kept from the PBX it was read from) when that is a whole type reply
//   frame; otherwise with 11 01 00 00 and the model index.
// - The table blocks are those of the model (model_blocks.h): a request for
//   a table block the model does not hold, reached the other way, of another
//   record size or beyond the model's records is refused: a block read is
//   answered as for an unknown block, with no records; the writes and the
//   whole-block read get their refusals. Ids of no table are plain stores.
// - Block read: the data is bytes [first*size, first*size + count*size) of the
//   block, cut to what the block holds (an unknown block reads as empty). It
//   goes in one kind-0 frame when that frame reads back as kind 0 (3 to 255
//   bytes, the third with high nibble 0); otherwise in frames of kinds 1,
//   2 ..., 3 of at most ReadFrameData bytes, numbered from 0 (at least two
//   frames, so an empty answer is one empty kind-1 and one empty kind-3 frame).
// - Block write: the records go to byte offset first*size of the block, which
//   is created or extended (with 0xFF) as needed; the programme changes only
//   when the last frame has arrived. Bytes past the announced total (the PC
//   fills its last frame from the rest of its image) are not stored.
// - Whole-block read of an unknown or empty block: one block of total length 0
//   with one empty segment. A block that does not compress into 16384 bytes
//   cannot be sent; the request is then refused.
// - Whole-block write: the image replaces the block when the closing frame
//   arrives and the decompressed length matches the announced length.
// - A frame that does not continue the running transfer abandons it and is
//   then handled on its own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "simulator/PbxFaults.h"
#include "simulator/PbxProgramme.h"
#include "simulator/pc_stream.h"

namespace pbx {

struct TPbxEngineSettings {
    TSimLink Link = TSimLink::Tcp;
    int Model = 1;                  // 0..6, decides the password coding and the table blocks served
    ByteString Password = "8052";   // the programming password as typed
    int AckWindow = 0;              // frames between acknowledgements; 0: 8, or 1 on USB
    std::size_t ReadFrameData = 200;  // most data bytes in one block read reply frame
    ByteString FirmwareText = "SIM 1.0000";  // up to 10 characters
    std::vector<TFault> Faults;
};

class TPbxEngine {
public:
    using TOutput = std::function<void(const ByteString& bytes)>;
    using TLog = std::function<void(const std::string& line)>;

    enum class TState {
        Idle,
        BlockReadAwaitAck,
        BlockWriteCollect,
        WholeReadAwaitAck,
        WholeReadAwaitClosing,
        WholeWriteCollect,
        WholeWriteAwaitClosing,
    };

    TPbxEngine(TPbxProgramme& programme, TPbxEngineSettings settings, TOutput output);
    ~TPbxEngine();
    TPbxEngine(const TPbxEngine&) = delete;
    TPbxEngine& operator=(const TPbxEngine&) = delete;

    // Bytes from the PC. Replies are emitted through the output callback
    // before this returns.
    void Receive(const ByteString& bytes);
    // A connection over another kind of link begins (one engine can serve
    // several fronts in turn); ends the current session.
    void SetLink(TSimLink link);
    // The front's connection has ended (closed by the PC or after a drop
    // fault): forget the session, keep the programme and the frame count.
    void ConnectionClosed();

    // A drop fault has fired: the front must close the connection now.
    bool CloseRequested() const { return CloseWanted; }
    bool LoggedIn() const { return IsLoggedIn; }
    TState State() const { return Now; }
    // Waiting for an acknowledgement or closing frame from the PC.
    bool WaitingForAck() const { return Now == TState::BlockReadAwaitAck || Now == TState::WholeReadAwaitAck || Now == TState::WholeReadAwaitClosing; }
    // Write requests received over the engine's life (what a write=N fault counts).
    uint64_t WritesReceived() const { return WriteCount; }
    // Frames received over the engine's life (the wake-up byte not counted).
    uint64_t FramesReceived() const { return FrameCount; }
    // Protocol errors of the PC seen so far (an empty list after a clean run;
    // at most kMaxErrors are kept).
    static constexpr std::size_t kMaxErrors = 1000;
    const std::vector<std::string>& Errors() const { return ErrorList; }
    const TPbxProgramme& Programme() const { return Prog; }
    const TPbxEngineSettings& Settings() const { return Config; }
    int AckWindow() const { return Window; }

    // Called with a line for every notable event (optional).
    TLog OnLog;

private:
    int WindowFor(TSimLink link) const;

    void HandleMessage(const ByteString& message);
    bool Continue(const ByteString& frame);  // true when the frame continued the running transfer
    void HandleIdle(const ByteString& frame);

    void OnLogin(const ByteString& codedPassword);
    ByteString PbxTypeReply() const;
    void OnBlockRead(const ByteString& frame);
    void SendReadFrames();
    void OnBlockWriteFrame(const ByteString& frame);
    void OnWholeRead(const ByteString& blockId);
    void SendSegments();
    void OnWholeWriteRequest(const ByteString& frame);
    void OnWholeWriteSegment(const ByteString& frame);
    void OnWholeWriteClosing(const ByteString& frame);

    // Transfer bracket: arms the block faults; false when a drop fired.
    bool StartTransfer(const ByteString& blockId, bool write = false);
    void EndTransfer();
    void Abandon(const std::string& why);

    bool TakeFault(TFaultKind kind);
    // False when the reply was withheld. lastOfTransfer: the transfer's last
    // frame (a block read's last data frame, a whole-block read's end).
    bool Emit(ByteString frame, bool lastOfTransfer = false);
    // A reply to a write frame: also withheld by a silencewrite fault.
    bool EmitWriteReply(ByteString frame);
    void Error(const std::string& what);
    void Note(const std::string& what);

    TPbxProgramme& Prog;
    TPbxEngineSettings Config;
    TOutput Output;
    TPcStream Input;
    int Window;

    TState Now = TState::Idle;
    bool IsLoggedIn = false;
    bool CloseWanted = false;
    bool Silenced = false;   // the answer to the current frame is suppressed
    uint64_t FrameCount = 0;
    uint64_t WriteCount = 0;  // write requests so far (fault trigger write=N)
    std::vector<std::string> ErrorList;

    // The running transfer.
    ByteString TransferId;
    uint64_t TransferReplies = 0;  // frames sent in the running transfer
    // Block read.
    std::vector<ByteString> ReadFrames;
    std::size_t ReadNext = 0;
    bool ReadSingle = false;
    bool ReadFlood = false;     // a flood fault: middle frames without end
    std::size_t FloodChunk = 0;
    uint16_t AwaitedAck = 0;
    // Block write.
    ByteString WriteAddress;    // first two address bytes as sent in the first frame
    std::size_t WriteOffset = 0;
    std::size_t WriteTotal = 0;
    uint16_t WriteNext = 0;     // number of the next frame
    bool WriteRefused = false;  // swallow the rest of a refused write
    ByteString WriteData;
    // Whole-block transfers.
    std::vector<ByteString> Compressed;  // read: the compressed blocks
    std::size_t WholeBlock = 0;          // current block
    std::size_t WholeSegment = 0;        // next segment within it
    uint32_t AwaitedValue = 0;
    std::size_t WholeBlocks = 0;         // write: announced block count
    uint32_t WholeLength = 0;            // write: announced image length
    ByteString WholeCompressed;          // write: compressed bytes of the current block
    ByteString WholeImage;               // write: decompressed so far
};

}  // namespace pbx
