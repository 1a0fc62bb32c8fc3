/*
 * Plays the PBX side of the programming protocol. Receive cuts incoming bytes into messages, and
 * HandleMessage offers each to the running transfer (Continue) or treats it as a new request
 * (HandleIdle). Now and TransferId describe the one transfer that can run at a time; StartTransfer
 * opens it, and EndTransfer or Abandon closes it and clears its buffers. Replies leave through
 * Emit, where configured faults can spoil or withhold them. A withheld reply abandons the running
 * transfer inside Emit, so callers must look at its result before touching transfer data again.
 */
#include "simulator/PbxEngine.h"

#include <algorithm>
#include <exception>

#include "link/circular_pointer.h"
#include "protocol/block_codec.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "protocol/record_values.h"
#include "simulator/model_blocks.h"

namespace pbx {

namespace {

// Refusals: frames of the right command that are not the answer the PC waits for.
ByteString ShortWholeReadAnswer() { return AddChecksum(Bytes({0x02, 0x32, 0x00, 0x02, 0xFF, 0xFF})); }
ByteString WholeWriteRefusal() { return AddChecksum(Bytes({0x02, 0x22, 0x00, 0x02, 0x00, 0x01})); }
ByteString WholeWriteFinalRefusal() { return AddChecksum(Bytes({0x02, 0x26, 0x00, 0x02, 0x00, 0x01})); }
// A block write acknowledgement that carries no frame number the PC can expect.
constexpr uint16_t kNegativeWriteAck = 0xFFFF;

// Division rounded up: 300 bytes in segments of 120 need 3. Zero bytes give 0, so callers that
// must send at least one piece raise the result themselves.
std::size_t CeilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

}  // namespace

// Input and Window read Config rather than the settings parameter, which has been moved from.
// Config must therefore be declared before both in the class.
TPbxEngine::TPbxEngine(TPbxProgramme& programme, TPbxEngineSettings settings, TOutput output)
    : Prog(programme),
      Config(std::move(settings)),
      Output(std::move(output)),
      Input(Config.Link, [this](const std::string& warning) { Error(warning); }),
      Window(WindowFor(Config.Link)) {}

TPbxEngine::~TPbxEngine() = default;

// The number of frames sent or taken before an acknowledgement is due. A positive AckWindow
// overrides the link's own value, 1 for USB and 8 for the others.
int TPbxEngine::WindowFor(TSimLink link) const {
    if (Config.AckWindow > 0) return Config.AckWindow;
    return link == TSimLink::Usb ? 1 : 8;
}

// The running transfer is abandoned first, then the input parser and the window change together
// with the link. Emit reads Config.Link for each frame, so the wrapping follows at once.
void TPbxEngine::SetLink(TSimLink link) {
    ConnectionClosed();
    Config.Link = link;
    Input.Reset(link);
    Window = WindowFor(link);
}

// One call may bring part of a message or several. The loop tests CloseWanted again after each
// one, so messages queued behind the frame that dropped the connection are not handled; later
// bytes are ignored until ConnectionClosed.
void TPbxEngine::Receive(const ByteString& bytes) {
    if (CloseWanted) return;
    Input.Append(bytes);
    ByteString message;
    while (!CloseWanted && Input.Next(message)) HandleMessage(message);
}

// Leaves the engine ready for a new connection, which has to log in again. FrameCount and
// WriteCount are not reset here, so faults aimed at a frame or write number count across
// connections.
void TPbxEngine::ConnectionClosed() {
    if (Now != TState::Idle) Abandon("the connection ended");
    Input.Clear();
    IsLoggedIn = false;
    CloseWanted = false;
    Silenced = false;
}

void TPbxEngine::Note(const std::string& what) {
    if (OnLog) OnLog(what);
}

// Protocol errors are recorded and do not stop the engine by themselves; the caller decides
// whether to abandon. The log still gets errors that the full list no longer takes.
void TPbxEngine::Error(const std::string& what) {
    const std::string line = "frame " + std::to_string(FrameCount) + ": " + what;
    // A long run against a faulty client keeps the first errors only.
    if (ErrorList.size() < kMaxErrors) ErrorList.push_back(line);
    if (OnLog) OnLog("protocol error: " + line);
}

// Uses up the first armed fault of this kind and says whether there was one. Faults tied to a
// whole block are only disarmed, so StartTransfer can arm them again at the block's next transfer;
// the others are spent for good.
bool TPbxEngine::TakeFault(TFaultKind kind) {
    for (TFault& fault : Config.Faults) {
        if (!fault.Armed || fault.Kind != kind) continue;
        fault.Armed = false;
        if (!fault.ByBlock || fault.AtReply()) fault.Spent = true;
        Note("fault " + fault.Text() + " fired at frame " + std::to_string(FrameCount));
        return true;
    }
    return false;
}

// Replies to writes go through here so that SilenceWrite can hit them without touching read
// replies. False means that nothing was sent and that a running transfer is already closed. The
// Silenced test comes first so the fault is not used up when the reply would be dropped anyway.
bool TPbxEngine::EmitWriteReply(ByteString frame) {
    if (!Silenced && TakeFault(TFaultKind::SilenceWrite)) {
        Silenced = true;
        if (Now != TState::Idle) Abandon("its write reply was withheld");
        return false;
    }
    return Emit(std::move(frame));
}

// Sends one frame, applying the armed faults on the way, and returns false when it was withheld.
// The caller passes lastOfTransfer for the final frame so that a fault aimed at the last reply can
// find it.
bool TPbxEngine::Emit(ByteString frame, bool lastOfTransfer) {
    if (Silenced) return false;
    if (!TransferId.empty()) {  // a fault aimed at one frame of the transfer
        // Counts before the faults are compared, so the first reply of a transfer is number 1.
        ++TransferReplies;
        for (TFault& fault : Config.Faults)
            if (fault.AtReply() && !fault.Spent && fault.Block == TransferId &&
                (fault.Reply == TransferReplies || (fault.ReplyLast && lastOfTransfer)))
                fault.Armed = true;
    }
    if (TakeFault(TFaultKind::Silence)) {
        // Stays set until the next counted frame arrives, so further replies to the same request
        // are held back as well.
        Silenced = true;
        if (Now != TState::Idle) Abandon("its reply was withheld");
        return false;
    }
    ByteString out;
    // The stray byte goes before the link wrapping, not inside the frame. It and a wrong checksum
    // can both hit the same frame.
    if (TakeFault(TFaultKind::Stray)) out.push_back(static_cast<char>(kStrayByte));
    // Adds one to the last byte; the cast makes 0xFF wrap to 0x00. This must happen before
    // wrapping, while the checksum is still the last byte.
    if (TakeFault(TFaultKind::Checksum)) frame.back() = static_cast<char>(ByteAt(frame, frame.size() - 1) + 1);
    out += WrapForLink(frame, Config.Link == TSimLink::Tcp);
    if (Output) Output(out);
    return true;
}

// Opens a transfer and arms the faults aimed at its block or, for writes, at its running number:
// one for write 3 is armed when the third write starts. Now stays Idle here; the caller sets it
// once the request is accepted. After false the connection is to be closed, and the caller must
// return without answering.
bool TPbxEngine::StartTransfer(const ByteString& blockId, bool write) {
    TransferId = blockId;
    TransferReplies = 0;
    if (write) ++WriteCount;
    for (TFault& fault : Config.Faults) {
        if (fault.ByBlock && fault.Block == blockId && !fault.AtReply()) fault.Armed = true;
        if (write && fault.ByWrite && !fault.Spent && fault.Write == WriteCount) fault.Armed = true;
    }
    if (TakeFault(TFaultKind::Drop)) {
        CloseWanted = true;
        EndTransfer();
        return false;
    }
    return true;
}

// The single place where transfer state is cleared, used after success, refusal and abandonment
// alike. Calling it twice does no harm, so a caller may end a transfer whose reply was withheld.
void TPbxEngine::EndTransfer() {
    Now = TState::Idle;
    for (TFault& fault : Config.Faults) {
        // A fault armed for this block must not fire in the transfer of another.
        if (fault.ByBlock) fault.Armed = false;
        // A write's fault that found nothing to act on in its write is spent with it.
        if (fault.ByWrite && fault.Armed) fault.Armed = false, fault.Spent = true;
    }
    TransferId.clear();
    ReadFrames.clear();
    ReadFlood = false;
    WriteData.clear();
    WriteRefused = false;
    Compressed.clear();
    WholeCompressed.clear();
    WholeImage.clear();
}

void TPbxEngine::Abandon(const std::string& why) {
    // Logged first, because EndTransfer clears TransferId.
    Note("transfer of block " + HexId(TransferId) + " abandoned: " + why);
    EndTransfer();
}

void TPbxEngine::HandleMessage(const ByteString& message) {
    // A wake-up byte is no frame: it is not counted and does not disturb a running transfer.
    if (message.size() == 1 && ByteAt(message, 0) == WakeUpByte) {
        Note("wake-up");
        return;
    }
    // Damaged frames count too, so the frame numbers in faults and error texts follow what
    // arrived, not what was understood.
    ++FrameCount;
    Silenced = false;
    for (TFault& fault : Config.Faults)
        if (!fault.ByBlock && !fault.Spent && fault.Frame == FrameCount) fault.Armed = true;
    if (TakeFault(TFaultKind::Drop)) {
        CloseWanted = true;
        if (Now != TState::Idle) Abandon("the connection is dropped");
        return;
    }
    if (!IsWholeFrame(message)) {
        Error("damaged frame ignored: " + HexDump(message.substr(0, 40)) + (message.size() > 40 ? " ..." : ""));
        return;
    }
    // A frame that does not fit the running transfer ends it and is then handled as a new request,
    // so a client can start over without reconnecting. A damaged frame has returned above and
    // leaves the transfer waiting.
    if (Now != TState::Idle) {
        if (Continue(message)) return;
        Abandon("an unrelated frame arrived");
    }
    HandleIdle(message);
}

// Returns true when the frame was taken by the running transfer, even if it was wrong and ended
// it. False means it belongs to something else; the state is then still untouched, and
// HandleMessage abandons the transfer.
bool TPbxEngine::Continue(const ByteString& frame) {
    switch (Now) {
        case TState::Idle: return false;
        case TState::BlockReadAwaitAck: {
            uint16_t number = 0;
            if (!ParseBlockReadAck(frame, number)) return false;
            // A single (kind 0) reply has no frame number; its acknowledgement
            // carries whatever bytes lie at offsets 7 and 8.
            if (!ReadSingle && number != AwaitedAck) {
                Error("block read acknowledgement for frame " + std::to_string(number) + ", expected " +
                      std::to_string(AwaitedAck));
                Abandon("wrong acknowledgement");
                return true;
            }
            // The acknowledgement closes the transfer when no frame is left; otherwise it releases
            // the next burst. A flood has more frames to come than ReadFrames holds, hence the
            // second test.
            if (ReadNext >= ReadFrames.size() && !(ReadFlood && ReadNext < 0xFFFF)) EndTransfer();
            else SendReadFrames();
            return true;
        }
        case TState::BlockWriteCollect: {
            TBlockWriteFrame parsed;
            // A first frame is not a continuation: returning false lets it start a write of its
            // own.
            if (!ParseBlockWriteFrame(frame, parsed) || parsed.First) return false;
            OnBlockWriteFrame(frame);
            return true;
        }
        case TState::WholeReadAwaitAck: {
            uint32_t value = 0;
            if (!ParseWholeBlockReadAck(frame, value)) return false;
            if (value != AwaitedValue) {
                Error("whole-block read acknowledgement " + HexDump(BELong(value)) + ", expected " +
                      HexDump(BELong(AwaitedValue)));
                Abandon("wrong acknowledgement");
                return true;
            }
            // Must count as SendSegments does, with at least one segment even for an empty block.
            // Once all of them are out, this acknowledgement belongs to the block's last segment
            // and the next block begins.
            const std::size_t segments = std::max<std::size_t>(1, CeilDiv(Compressed[WholeBlock].size(), WholeBlockSegmentSize));
            if (WholeSegment >= segments) {
                ++WholeBlock;
                WholeSegment = 0;
                if (WholeBlock == Compressed.size()) {
                    // Set before the reply, because a withheld reply puts Now back to Idle and a
                    // later assignment would undo that.
                    Now = TState::WholeReadAwaitClosing;
                    Emit(BuildWholeBlockReadEnd(), true);
                    return true;
                }
            }
            SendSegments();
            return true;
        }
        case TState::WholeReadAwaitClosing:
            if (!IsWholeBlockReadClosing(frame)) return false;
            Note("whole-block read of block " + HexId(TransferId) + " done");
            EndTransfer();
            return true;
        case TState::WholeWriteCollect: {
            TWholeBlockWriteSegment segment;
            if (!ParseWholeBlockWriteSegment(frame, segment)) return false;
            OnWholeWriteSegment(frame);
            return true;
        }
        case TState::WholeWriteAwaitClosing: {
            uint16_t blocks = 0;
            if (!ParseWholeBlockWriteClosing(frame, blocks)) return false;
            OnWholeWriteClosing(frame);
            return true;
        }
    }
    return false;
}

// Tries the known requests in turn. Login comes first because it is the only one answered without
// being logged in; it may also be repeated, and a refused repeat logs the client out.
void TPbxEngine::HandleIdle(const ByteString& frame) {
    ByteString coded;
    if (ParseLoginFrame(frame, coded)) {
        OnLogin(coded);
        return;
    }
    if (!IsLoggedIn) {
        Error("frame before a successful login ignored: " + HexDump(frame.substr(0, 8)) + " ...");
        return;
    }
    if (IsLogoutFrame(frame)) {
        IsLoggedIn = false;
        Note("logout");
        Emit(LogoutFrame());
        return;
    }
    if (IsPbxTypeQuery(frame)) {
        Emit(PbxTypeReply());
        return;
    }
    if (IsFirmwareQuery(frame)) {
        Emit(BuildFirmwareReply(Config.FirmwareText));
        return;
    }
    TBlockReadRequest request;
    if (ParseBlockReadRequest(frame, request)) {
        OnBlockRead(frame);
        return;
    }
    TBlockWriteFrame write;
    if (ParseBlockWriteFrame(frame, write)) {
        // Later frames of a write arrive here only when no write is running, for example after it
        // was abandoned.
        if (write.First) OnBlockWriteFrame(frame);
        else Error("block write frame " + std::to_string(write.Number) + " outside a block write");
        return;
    }
    ByteString blockId;
    if (ParseWholeBlockReadRequest(frame, blockId)) {
        OnWholeRead(blockId);
        return;
    }
    TWholeBlockWriteRequest wholeWrite;
    if (ParseWholeBlockWriteRequest(frame, wholeWrite)) {
        OnWholeWriteRequest(frame);
        return;
    }
    Error("unexpected frame ignored: " + HexDump(frame.substr(0, 16)) + (frame.size() > 16 ? " ..." : ""));
}

ByteString TPbxEngine::PbxTypeReply() const {
    // A programme read from a PBX answers as that PBX did, so a restored or
    // compared programme looks like the PBX it came from.
    const ByteString& kept = Prog.PbxTypeReply;
    // The size is checked together with the first two bytes, so a kept reply that is damaged or of
    // another kind falls back to one built from the configured model.
    if (IsWholeFrame(kept) && ByteAt(kept, 0) == 0x03 && ByteAt(kept, 1) == 0x01 && kept.size() >= 9) return kept;
    return BuildPbxTypeReply(Bytes({0x11, 0x01, 0x00, 0x00, Config.Model}));
}

void TPbxEngine::OnLogin(const ByteString& codedPassword) {
    // An empty configured password accepts no login. The coding depends on the model, so a client
    // that assumes another model can be refused with the right password.
    const bool accepted = !Config.Password.empty() && codedPassword == CodePassword(Config.Password, Config.Model);
    Note(accepted ? "login accepted" : "login refused: wrong password");
    IsLoggedIn = accepted;
    // A client that did not get its answer cannot know that it is logged in, so the engine does
    // not count it as such.
    if (!Emit(BuildLoginReply(accepted))) IsLoggedIn = false;
}

void TPbxEngine::OnBlockRead(const ByteString& frame) {
    TBlockReadRequest request;
    ParseBlockReadRequest(frame, request);
    // The address holds two leading bytes and then the four bytes of the block id.
    if (!StartTransfer(request.Address.substr(2, 4))) return;
    if ((ByteAt(request.Address, 1) >> 4) != 0) Error("block read address with high nibble " + std::to_string(ByteAt(request.Address, 1) >> 4));
    if (TakeFault(TFaultKind::Refuse)) {
        Note("block read of " + HexId(TransferId) + " refused: no answer");
        EndTransfer();
        return;
    }
    const std::size_t length = std::size_t{request.RecordCount} * request.RecordSize;
    // The announced total is compared modulo 65536: 700 records of 100 bytes are 70000, announced
    // as 4464. A mismatch is only recorded; the read goes by count and size.
    if ((length & 0xFFFF) != request.TotalBytes)
        Error("block read total " + std::to_string(request.TotalBytes) + " is not record count x size (" + std::to_string(length) + ")");
    const std::size_t start = std::size_t{request.FirstRecord} * request.RecordSize;
    const ByteString* image = Prog.Find(TransferId);
    // Records the model does not hold are answered as an unknown block is: with none.
    const std::string misfit = RecordRequestMisfit(Config.Model, TransferId, request.FirstRecord, request.RecordCount,
                                                   request.RecordSize, image != nullptr ? image->size() : 0);
    if (!misfit.empty()) Note("block read of " + HexId(TransferId) + " refused: " + misfit);
    // The start is tested because substr throws beyond the end, while a length reaching past the
    // end is simply cut.
    const ByteString data = misfit.empty() && image != nullptr && start < image->size() ? image->substr(start, length)
                                                                                       : ByteString();
    Note("block read of " + HexId(TransferId) + ": " + std::to_string(data.size()) + " bytes from offset " + std::to_string(start));

    ReadFrames.clear();
    ReadNext = 0;
    ReadFlood = TakeFault(TFaultKind::Flood);
    // Small answers go out as one frame of kind 0. The test for three bytes also makes the look at
    // data byte 2 valid.
    ReadSingle = !ReadFlood && data.size() >= 3 && data.size() <= BlockReadReplyCapacity(0) && (ByteAt(data, 2) >> 4) == 0;
    if (ReadFlood) {
        // The first frame, then middle frames made up in SendReadFrames.
        FloodChunk = std::min(BlockReadReplyCapacity(1), BlockReadReplyCapacity(3));
        ReadFrames.push_back(BuildBlockReadReply(1, 0, data.substr(0, FloodChunk)));
        Note("block read of " + HexId(TransferId) + ": flooding");
    } else if (ReadSingle) {
        ReadFrames.push_back(BuildBlockReadReply(0, 0, data));
    } else {
        // The chunk must fit both the first and the last kind of frame. The lower limit of 1 keeps
        // a setting of 0 from causing a division by zero.
        const std::size_t chunk = std::clamp<std::size_t>(Config.ReadFrameData, 1,
                                                          std::min(BlockReadReplyCapacity(1), BlockReadReplyCapacity(3)));
        // A divided answer has at least a first and a last frame, so refused or empty reads are
        // answered with two empty ones. More than 65536 frames would not fit the 16-bit frame
        // number.
        const std::size_t count = std::max<std::size_t>(2, CeilDiv(data.size(), chunk));
        if (count > 0x10000) {
            Error("block read of " + std::to_string(data.size()) + " bytes needs more than 65536 frames");
            EndTransfer();
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // With 500 bytes in chunks of 200 there are three frames, of kinds 1, 2 and 3,
            // carrying 200, 200 and 100 bytes.
            const int kind = i == 0 ? 1 : (i + 1 == count ? 3 : 2);
            // Limited to the end of the data, because the second of two frames can start past it
            // and substr would throw.
            const std::size_t from = std::min(i * chunk, data.size());
            ReadFrames.push_back(BuildBlockReadReply(kind, static_cast<uint16_t>(i), data.substr(from, chunk)));
        }
    }
    SendReadFrames();
}

// Sends frames until an acknowledgement is due and then returns; Continue calls it again when that
// has arrived. With a window of 8, ten frames go out as 0 to 7, waiting for number 7, and then 8
// and 9, waiting for number 9.
void TPbxEngine::SendReadFrames() {
    Now = TState::BlockReadAwaitAck;
    constexpr std::size_t kFloodFrames = 0xFFFF;
    while (ReadNext < ReadFrames.size() || (ReadFlood && ReadNext < kFloodFrames)) {
        const std::size_t n = ReadNext++;
        // Flood frames are made up one at a time instead of being stored; no closing frame of kind
        // 3 is ever sent for them.
        const ByteString frame = n < ReadFrames.size()
                                     ? ReadFrames[n]
                                     : BuildBlockReadReply(2, static_cast<uint16_t>(n), ByteString(FloodChunk, '\x5A'));
        // A withheld frame has ended the transfer and cleared ReadFrames, so the loop must not go
        // on.
        if (!Emit(frame, !ReadFlood && n + 1 == ReadFrames.size())) return;
        if ((n + 1) % static_cast<std::size_t>(Window) == 0 || (!ReadFlood && n + 1 == ReadFrames.size()) ||
            (ReadFlood && n + 1 == kFloodFrames)) {
            AwaitedAck = static_cast<uint16_t>(n);
            return;
        }
    }
}

// Takes the first and the later frames of a block write, and collects the data until it is
// complete. The programme is changed only then, so a write that is refused or abandoned leaves it
// as it was.
void TPbxEngine::OnBlockWriteFrame(const ByteString& frame) {
    TBlockWriteFrame parsed;
    ParseBlockWriteFrame(frame, parsed);
    if (parsed.First) {
        if (!StartTransfer(parsed.Address.substr(2, 4), true)) return;
        WriteAddress = parsed.Address.substr(0, 2);
        WriteOffset = std::size_t{parsed.FirstRecord} * parsed.RecordSize;
        WriteTotal = parsed.TotalBytes;
        // The first frame counts as number 0, so the next one expected is 1.
        WriteNext = 1;
        WriteData = parsed.Data;
        WriteRefused = false;
        if (((std::size_t{parsed.RecordCount} * parsed.RecordSize) & 0xFFFF) != parsed.TotalBytes)
            Error("block write total " + std::to_string(parsed.TotalBytes) + " is not record count x size");
        // Set before the refusal below, so that the rest of a refused burst still comes here and a
        // withheld reply abandons the write.
        Now = TState::BlockWriteCollect;
        const ByteString* image = Prog.Find(TransferId);
        const std::string misfit = RecordRequestMisfit(Config.Model, TransferId, parsed.FirstRecord, parsed.RecordCount,
                                                       parsed.RecordSize, image != nullptr ? image->size() : 0);
        if (!misfit.empty() || TakeFault(TFaultKind::Refuse) || TakeFault(TFaultKind::RefuseWrite)) {
            Note("block write of " + HexId(TransferId) + " refused" + (misfit.empty() ? "" : ": " + misfit));
            WriteRefused = true;
            // A write that fits in its first frame has no later frame to end it, so it is ended
            // here.
            const bool single = WriteData.size() >= WriteTotal;
            if (!EmitWriteReply(BuildBlockWriteAck(kNegativeWriteAck))) return;
            if (single) EndTransfer();
            return;
        }
    } else {
        // The refusal was sent once, after the first frame. The remaining frames are swallowed
        // unanswered until the last one closes the transfer.
        if (WriteRefused) {  // the rest of the refused write's burst
            if (parsed.Last) EndTransfer();
            return;
        }
        // The high nibble of the second byte may differ between the frames of one write, so it is
        // left out of the comparison.
        const bool sameAddress = ByteAt(parsed.Address, 0) == ByteAt(WriteAddress, 0) &&
                                 (ByteAt(parsed.Address, 1) & 0x0F) == (ByteAt(WriteAddress, 1) & 0x0F);
        if (parsed.Number != WriteNext || !sameAddress) {
            Error("block write frame " + std::to_string(parsed.Number) + " arrived, expected frame " +
                  std::to_string(WriteNext) + (sameAddress ? "" : " of the same address"));
            Abandon("frame out of order");
            return;
        }
        WriteData += parsed.Data;
        ++WriteNext;
    }
    // The number of the frame just taken, since WriteNext already points to the one after it.
    const uint16_t number = static_cast<uint16_t>(WriteNext - 1);
    if (parsed.Last && WriteData.size() < WriteTotal) {
        Error("block write carries " + std::to_string(WriteData.size()) + " bytes, announced " + std::to_string(WriteTotal));
        Abandon("data missing");
        return;
    }
    // The write is also complete when enough data has come without a frame marked as last.
    const bool complete = parsed.Last || WriteData.size() >= WriteTotal;
    if (complete && WriteData.size() > WriteTotal) {
        // The PC fills its last frame from the bytes that follow the records
        // in its image; only the announced records are stored.
        Note("block write: " + std::to_string(WriteData.size() - WriteTotal) + " bytes past the records ignored");
        WriteData.resize(WriteTotal);
    }
    // With a window of 8, frames 7, 15 and so on are acknowledged, and the final frame whatever
    // its number.
    if (!complete && (number + 1) % Window != 0) return;
    uint16_t ack = number;
    if (TakeFault(TFaultKind::WrongAck)) ack = static_cast<uint16_t>(number + 1);
    if (complete) {
        // Stored before the acknowledgement goes out, so the data stays written even when that
        // reply is withheld.
        Prog.WriteAt(TransferId, WriteOffset, WriteData);
        Note("block write of " + HexId(TransferId) + ": " + std::to_string(WriteData.size()) + " bytes at offset " +
             std::to_string(WriteOffset));
        if (EmitWriteReply(BuildBlockWriteAck(ack))) EndTransfer();
        return;
    }
    EmitWriteReply(BuildBlockWriteAck(ack));
}

// Compresses the whole image before answering, because the answer announces the number of blocks
// and a block that cannot be packed must refuse the read as a whole. The segments then follow
// without waiting for an acknowledgement of the answer.
void TPbxEngine::OnWholeRead(const ByteString& blockId) {
    if (!StartTransfer(blockId)) return;
    const std::string misfit = WholeRequestMisfit(Config.Model, blockId);
    if (!misfit.empty() || TakeFault(TFaultKind::Refuse)) {
        Note("whole-block read of " + HexId(blockId) + " refused" + (misfit.empty() ? "" : ": " + misfit));
        // Now is still Idle on the refusals here, so a withheld answer does not abandon anything
        // and the transfer is ended explicitly.
        Emit(ShortWholeReadAnswer());
        EndTransfer();
        return;
    }
    const ByteString* found = Prog.Find(blockId);
    const ByteString image = found != nullptr ? *found : ByteString();
    Compressed.clear();
    // Each piece is compressed on its own: an image of 40000 bytes gives blocks of 16384, 16384
    // and 7232 bytes.
    for (std::size_t offset = 0; offset < image.size(); offset += WholeBlockSize) {
        ByteString packed;
        try {
            packed = CompressWholeBlock(image.substr(offset, WholeBlockSize));
            ReleaseBlockCodec();  // the engine's thread may end with the connection
        } catch (const std::exception& e) {
            ReleaseBlockCodec();
            Note("whole-block read of " + HexId(blockId) + " refused: block " + std::to_string(offset / WholeBlockSize) +
                 " does not compress into 16384 bytes (" + e.what() + ")");
            Emit(ShortWholeReadAnswer());
            EndTransfer();
            return;
        }
        Compressed.push_back(std::move(packed));
    }
    // An empty or unknown image is sent as one empty block, so SendSegments has something to
    // index.
    if (Compressed.empty()) Compressed.emplace_back();
    // The answer carries the block count in 16 bits and the image length in 32.
    if (Compressed.size() > 0xFFFF || image.size() > 0xFFFFFFFFu) {
        Note("whole-block read of " + HexId(blockId) + " refused: image too large");
        Emit(ShortWholeReadAnswer());
        EndTransfer();
        return;
    }
    Note("whole-block read of " + HexId(blockId) + ": " + std::to_string(image.size()) + " bytes in " +
         std::to_string(Compressed.size()) + " blocks");
    WholeBlock = 0;
    WholeSegment = 0;
    Now = TState::WholeReadAwaitAck;
    // A withheld answer has cleared Compressed, and SendSegments would index into an empty list.
    if (!Emit(BuildWholeBlockReadAnswer(static_cast<uint16_t>(Compressed.size()), static_cast<uint32_t>(image.size()))))
        return;
    SendSegments();
}

// Sends segments of the current block up to the end of the window or of the block, whichever comes
// first. It does not run on into the next block: Continue moves there after the acknowledgement.
void TPbxEngine::SendSegments() {
    Now = TState::WholeReadAwaitAck;
    // Refers into Compressed, which a withheld reply clears, so it must not be used after Emit has
    // returned false.
    const ByteString& packed = Compressed[WholeBlock];
    const std::size_t segments = std::max<std::size_t>(1, CeilDiv(packed.size(), WholeBlockSegmentSize));
    for (;;) {
        const std::size_t s = WholeSegment++;
        // Decides the acknowledgement to wait for. In an image of two blocks, after eight segments
        // of block 0 it is 0x00000008, after the end of block 0 it is 0x00010000, and after the
        // end of block 1 it is 0xFFFFFFFF.
        const bool lastOfBlock = s + 1 == segments;
        const ByteString part = packed.substr(std::min(s * WholeBlockSegmentSize, packed.size()), WholeBlockSegmentSize);
        // Set the awaited value before emitting: a withheld reply ends the transfer.
        if (lastOfBlock)
            AwaitedValue = WholeBlock + 1 == Compressed.size() ? 0xFFFFFFFFu : static_cast<uint32_t>(WholeBlock + 1) << 16;
        else
            AwaitedValue = (static_cast<uint32_t>(WholeBlock) << 16) | static_cast<uint32_t>(s + 1);
        if (!Emit(BuildWholeBlockReadSegment(static_cast<uint16_t>(WholeBlock), static_cast<uint16_t>(s), lastOfBlock, part)))
            return;
        if (lastOfBlock || (s + 1) % static_cast<std::size_t>(Window) == 0) return;
    }
}

// Checks the announcement and prepares to collect the image. Nothing is stored in the programme
// before the closing frame.
void TPbxEngine::OnWholeWriteRequest(const ByteString& frame) {
    TWholeBlockWriteRequest request;
    ParseWholeBlockWriteRequest(frame, request);
    if (!StartTransfer(request.BlockId, true)) return;
    const std::string misfit = WholeRequestMisfit(Config.Model, request.BlockId);
    if (!misfit.empty() || TakeFault(TFaultKind::RefuseWrite) || TakeFault(TFaultKind::Refuse)) {
        Note("whole-block write of " + HexId(request.BlockId) + " refused" + (misfit.empty() ? "" : ": " + misfit));
        EmitWriteReply(WholeWriteRefusal());
        EndTransfer();
        return;
    }
    // The block count must follow from the length: 40000 bytes need 3 blocks. Unlike a wrong total
    // in a block write, a mismatch here refuses the write.
    if (request.Blocks != CeilDiv(request.ImageLength, WholeBlockSize)) {
        Error("whole-block write of " + std::to_string(request.ImageLength) + " bytes announces " +
              std::to_string(request.Blocks) + " blocks");
        EmitWriteReply(WholeWriteRefusal());
        EndTransfer();
        return;
    }
    WholeBlocks = request.Blocks;
    WholeLength = request.ImageLength;
    WholeBlock = 0;
    WholeSegment = 0;
    WholeCompressed.clear();
    WholeImage.clear();
    // An empty image has no segments, so the closing frame is next. Set before the reply, so that
    // a withheld one can abandon the transfer.
    Now = WholeBlocks == 0 ? TState::WholeWriteAwaitClosing : TState::WholeWriteCollect;
    EmitWriteReply(BuildWholeBlockWriteAnswer());
}

// Collects the compressed segments of one block, unpacks the block at its last segment and appends
// it to the image. Segments must arrive strictly in order; a gap or a repeat ends the transfer
// without a reply.
void TPbxEngine::OnWholeWriteSegment(const ByteString& frame) {
    TWholeBlockWriteSegment segment;
    ParseWholeBlockWriteSegment(frame, segment);
    if (segment.Block != WholeBlock || segment.Segment != WholeSegment) {
        Error("whole-block write segment " + std::to_string(segment.Block) + "/" + std::to_string(segment.Segment) +
              " arrived, expected " + std::to_string(WholeBlock) + "/" + std::to_string(WholeSegment));
        Abandon("segment out of order");
        return;
    }
    if (segment.Data.size() > WholeBlockSegmentSize)
        Error("whole-block write segment of " + std::to_string(segment.Data.size()) + " bytes (at most 120)");
    WholeCompressed += segment.Data;
    ++WholeSegment;
    // Stops a block that does not end from growing without limit.
    if (WholeCompressed.size() > WholeBlockSize) {
        Error("whole-block write block " + std::to_string(WholeBlock) + " exceeds 16384 compressed bytes");
        Abandon("block too long");
        return;
    }
    uint32_t value = 0;
    if (!segment.More) {
        ByteString plain;
        try {
            plain = DecompressWholeBlock(WholeCompressed);
            ReleaseBlockCodec();
        } catch (const std::exception& e) {
            ReleaseBlockCodec();
            Error("whole-block write block " + std::to_string(WholeBlock) + " does not decompress: " + e.what());
            EmitWriteReply(BuildWholeBlockWriteAck(0));  // no value the PC accepts
            Abandon("damaged block");
            return;
        }
        // All blocks but the last must be full. A short one is only recorded here; the total
        // length is what the closing frame is checked against.
        if (WholeBlock + 1 < WholeBlocks && plain.size() != WholeBlockSize)
            Error("whole-block write block " + std::to_string(WholeBlock) + " holds " + std::to_string(plain.size()) +
                  " bytes (16384 expected)");
        WholeImage += plain;
        ++WholeBlock;
        WholeSegment = 0;
        WholeCompressed.clear();
        if (WholeBlock == WholeBlocks) {
            // Marks the end of the last block, matching the value the engine itself expects when
            // it is the one sending.
            value = 0xFFFFFFFFu;
            Now = TState::WholeWriteAwaitClosing;
        } else {
            value = static_cast<uint32_t>(WholeBlock) << 16;
        }
    } else if (WholeSegment % 8 == 0) {  // every 8th segment, whatever the link's window
        // WholeSegment has already been raised, so the value names the next segment: after
        // segments 0 to 7 of block 1 it is 0x00010008.
        value = (static_cast<uint32_t>(WholeBlock) << 16) | static_cast<uint32_t>(WholeSegment);
    } else {
        return;
    }
    // Flipping the lowest bit gives a value that differs from the right one in each case.
    if (TakeFault(TFaultKind::WrongAck)) value ^= 1;
    EmitWriteReply(BuildWholeBlockWriteAck(value));
}

// The last step of a whole-block write: compares what was collected with what was announced, and
// only then replaces the block.
void TPbxEngine::OnWholeWriteClosing(const ByteString& frame) {
    uint16_t blocks = 0;
    ParseWholeBlockWriteClosing(frame, blocks);
    if (blocks != WholeBlocks || WholeImage.size() != WholeLength) {
        Error("whole-block write closing for " + std::to_string(blocks) + " blocks, " + std::to_string(WholeImage.size()) +
              " bytes received; announced " + std::to_string(WholeBlocks) + " blocks, " + std::to_string(WholeLength) + " bytes");
        EmitWriteReply(WholeWriteFinalRefusal());
        EndTransfer();
        return;
    }
    // Replaces the whole image and needs TransferId, so it comes before EndTransfer. As with block
    // writes, the data stays stored when the final answer is withheld.
    Prog.Set(TransferId, WholeImage);
    Note("whole-block write of " + HexId(TransferId) + ": " + std::to_string(WholeImage.size()) + " bytes stored");
    EmitWriteReply(BuildWholeBlockWriteFinalAnswer());
    EndTransfer();
}

}  // namespace pbx
