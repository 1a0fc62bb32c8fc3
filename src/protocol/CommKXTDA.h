#pragma once
// TKXTDAcomm: the one connection to the PBX. Creates the link of the chosen
// channel, logs in, reads the PBX's identity, runs every request/reply exchange
// and the four table transfers, and logs out.
//
// Contract shared by the tables, the read-all sequence and the progress
// reporting. The table transfers are virtual so that tests can stand a fake
// PBX programme in for the wire.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "link/circular_pointer.h"
#include "protocol/wait_hook.h"

namespace pbx {

class TPipe;

// Result codes of Connect (and of Login, which gives all but 1).
enum ConnectResult : int {
    crConnected = 0,     // connected and logged in
    crLinkNotOpen = 1,   // the link did not open
    crNoReply = 2,       // no valid reply to the login frame, or shorter than 48 bytes
    crRefused = 5,       // the PBX refused the password
    crDsrOff = 6,        // RS-232: DSR is off, the login was not sent
};

// Channels of Connect.
enum Channel : int { chLan = 0, chRS232 = 1, chUsb = 2 };

class TKXTDAcomm {
public:
    // Creates the link of one channel, configured from the object's settings
    // (serial parameters, address); none when the channel cannot be served.
    using LinkFactory = std::function<std::unique_ptr<TPipe>(TKXTDAcomm& comm, int channel)>;

    using TransferStartEvent = std::function<void(TKXTDAcomm& sender, const ByteString& command, int total)>;
    using TransferProgressEvent = std::function<void(TKXTDAcomm& sender, int done)>;
    using TransferEndEvent = std::function<void(TKXTDAcomm& sender, bool success)>;
    // Record-data bytes a transfer has moved so far and will move in all: the
    // bytes of the records read or written (a whole block counts uncompressed),
    // one unit for all four transfers, so that an operation of several tables
    // can add them up.
    using TransferDataEvent = std::function<void(TKXTDAcomm& sender, int64_t done, int64_t total)>;
    // The cancel question: true once the user asked to stop.
    using CancelQuestion = std::function<bool()>;
    // A read is asked for again because its reply arrived damaged; why says
    // what was wrong with it ("a frame with a wrong checksum").
    using TransferRepeatEvent = std::function<void(TKXTDAcomm& sender, const std::string& why)>;

    TKXTDAcomm();
    virtual ~TKXTDAcomm();
    TKXTDAcomm(const TKXTDAcomm&) = delete;
    TKXTDAcomm& operator=(const TKXTDAcomm&) = delete;

    // Settings copied in before Connect.
    int PbxModel = 0;
    int ComPort = 0;
    int SpeedIndex = 0;
    int ParityIndex = 0;
    int WordLenIndex = 0;
    int StopBitsIndex = 0;
    // RS-232: the device to open in place of "COM<ComPort>" (a path such as
    // /dev/ttyUSB0, or "COMn"); empty means the port number.
    std::string SerialDevice;
    std::string IpAddress;
    int IpPort = 0;

    // Pauses of Connect: after each failed login attempt, and before a failed
    // connect returns. Tests shorten them here; the program keeps 500 and 1000.
    int LoginRetryPause = 500;
    int FailedConnectPause = 1000;

    // A read whose reply arrives damaged (a wrong checksum, a stray byte, a
    // frame cut short or out of sequence) is asked for again from its start,
    // up to this many times. Writes are never repeated: a write whose
    // acknowledgement is damaged may have been stored.
    int ReadRepeats = 3;
    // Before a read is asked for again the line must have been quiet this
    // long, so that the rest of the damaged reply is not taken for the new one.
    int SettleQuietMs = 250;

    // When set, CreateLink takes every channel's link from here (an in-process
    // PBX, a test's scripted peer). Otherwise channel 0 is the TCP/IP link and
    // channels 1 and 2 come from the factories registered with RegisterChannel.
    LinkFactory LinkSource;
    // Registers the link factory of a channel (RS-232 is 1, USB is 2) for every
    // object. The program registers them once at start-up, explicitly: a static
    // library drops self-registering objects that nothing references.
    static void RegisterChannel(int channel, LinkFactory factory);

    // State.
    bool PadFrames = false;
    int AckWindow = 8;
    bool LoggedIn = false;
    std::string FirmwareText;
    ByteString PbxTypeReply;
    ByteString VersionReply;

    // Events (unassigned ones are skipped).
    TransferStartEvent OnTransferStart;
    TransferProgressEvent OnTransferProgress;
    TransferEndEvent OnTransferEnd;
    TransferDataEvent OnTransferData;
    TransferRepeatEvent OnTransferRepeat;

    // Cancel. The transfers ask this between requests, never inside one: a
    // block read or write request, and a whole-block read or write, always
    // runs to its end once begun (the PBX is then between conversations). A
    // transfer that stops here fails with Cancelled() true and LastError
    // "cancelled by the user". Unset: never cancelled.
    CancelQuestion CancelRequested;
    // Asks the cancel question at a request boundary (for the table reads and
    // writes, which make several requests): on yes, notes the cancel and
    // returns true.
    bool StopHere();
    // The last failed operation stopped because cancel was asked. Cleared
    // when a transfer or a connect begins.
    bool Cancelled() const { return CancelNoted; }
    // The last failure showed that the link is gone: the PBX closed the
    // connection, the serial line or USB device went away, or a request had
    // no reply at all within the time-out. LastError says which, in the
    // link's words. Cleared by a connect and by every exchange that gets its
    // reply.
    bool LinkLost() const { return LinkGone; }

    // Connection lifecycle.
    int Connect(const std::string& password, int channel);
    void Disconnect();
    virtual void CreateLink(int channel);
    int Login(const ByteString& codedPassword);
    bool QueryFirmware();
    bool QueryPbxType();

    // Why the last exchange, transfer or connect failed, in words a user can
    // act on ("no reply within 8000 ms", "the PBX closed the connection", ...).
    // Set by every failure; kept until the next failure overwrites it.
    std::string LastError;
    // The block address or id of the last write that failed after it had
    // begun to send data: the PBX may now hold that table partly written.
    // Empty while no write failed that way.
    ByteString PartlyWritten;

    // Exchange primitives. A reply check, when given, says whether a complete
    // frame answers the request; frames it rejects (a late reply to an earlier
    // request) are passed over and the wait goes on.
    using ReplyCheck = std::function<bool(const ByteString& frame)>;
    bool Exchange(const ByteString& frame, ByteString& reply, const ReplyCheck& answers = {});
    bool ReceiveNext(ByteString& frame);
    bool FrameAt(const TCircularPChar& position);
    bool IsTcp() const;

    // Table transfers. FirstRecord, RecordCount and RecordSize travel as 16-bit numbers.
    virtual bool ReadBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize, ByteString& data);
    virtual bool WriteBlock(const ByteString& address, int firstRecord, int recordCount, int recordSize,
                            const ByteString& data, int chunkSize, bool dataIsPartial);
    virtual bool ReadWholeBlock(const ByteString& blockId, ByteString& data);
    virtual bool WriteWholeBlock(const ByteString& blockId, const ByteString& data);

    // Waiting: every wait goes through here. Without a hook, waits block.
    void SetWaitHook(TWaitHook* hook) { WaitHook = hook; }
    void Delay(int milliseconds);

    TPipe* Link() const { return LinkPtr.get(); }

protected:
    // Sends one fully framed message: link StartTimer, then Send.
    void SendFramed(const ByteString& bytes);
    // One checksummed frame with the link framing of this connection.
    ByteString ForLink(const ByteString& frame) const;
    // One wait step of at most 200 ms on the link's DataEvent, after pumping
    // the wait hook, never past the bound of a wait that began at waitStart.
    // False when the link went away meanwhile (a handler run by the hook
    // disconnected): the waiting operation then fails.
    bool WaitStep(TPipe* link, int64_t waitStart);
    // Records why a wait on the link ended without its frame.
    void NoteWaitFailure(TPipe* link, bool closed, std::size_t strayBytes, int passedOver);
    // Records a failure of a table transfer (LastError; PartlyWritten for a
    // write that had sent data).
    void NoteFailure(const std::string& why);
    // Frees the current link; while a wait is in progress further up the
    // stack, the link is kept alive until that wait has returned.
    void ReleaseLink();
    // How one request of a read ended: Damaged when a reply frame was
    // spoilt on the way, so that asking again may succeed.
    enum class TReadResult { Done, Damaged, Failed };
    // ReceiveNext for the reads: a frame that cannot be one (a wrong first
    // byte, a wrong checksum, on TCP/IP a length prefix that does not match)
    // ends the wait at once as Damaged, and so does a time-out after bytes
    // that make no frame (a frame cut short). Damage says what was wrong.
    TReadResult ReceiveReply(ByteString& frame);
    TReadResult ReceiveFrame(ByteString& frame, bool reportDamage);
    std::string Damage;
    // After a damaged reply: waits until the line has been quiet for
    // SettleQuietMs (the PBX has sent what it was sending), then forgets
    // every byte received, so that a repeated request starts clean. False
    // when the PBX goes on sending for a whole time-out, or the link is gone.
    bool SettleLine();
    // Runs one read request after another while the replies arrive damaged,
    // ReadRepeats times at most; the outcome of the last.
    TReadResult RepeatWhileDamaged(const ByteString& blockId, const std::function<TReadResult(bool repeated)>& attempt);
    // The bodies of the whole-block transfers, without their end event.
    TReadResult RunReadWholeBlock(const ByteString& blockId, ByteString& data, bool repeated, bool& started);
    // Collects the reply frames of a block read that asked for expectedBytes.
    // After a repeat, frames left over from the abandoned reply are passed over.
    TReadResult CollectReplies(const ByteString& request, std::vector<ByteString>& frames, uint64_t expectedBytes,
                               bool repeated);

    // Raise the three transfer events (skipped when unassigned).
    void RaiseTransferStart(const ByteString& command, int total);
    void RaiseTransferProgress(int done);
    void RaiseTransferEnd(bool success);
    void RaiseTransferData(int64_t done, int64_t total);
    void RaiseTransferRepeat(const std::string& why);
    // A transfer begins: the outcome flags of the previous one are cleared.
    void BeginTransfer();

    std::unique_ptr<TPipe> LinkPtr;
    std::unique_ptr<TCircularPChar> FrameEnd;
    TWaitHook* WaitHook = nullptr;

private:
    friend class TWaitScope;
    int WaitDepth = 0;                               // nested waits in progress
    bool CancelNoted = false;
    bool LinkGone = false;
    int LinkChannel = -1;  // the channel of the last Connect: the words of a lost link
    std::vector<std::unique_ptr<TPipe>> RetiredLinks;  // freed when the outermost wait returns
};

}  // namespace pbx
