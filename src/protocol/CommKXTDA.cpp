/*
 * Carries a PBX session over one link at a time: it opens the link, logs in, trades request and
 * reply frames, and closes it again. Replies land in the link's ring buffer; Exchange sends a
 * request and searches from the ring position noted before sending, while ReceiveFrame continues
 * from FrameEnd, the end of the last frame found. Waits run in short steps that call WaitHook, so
 * a handler may disconnect in the middle of any of them. For that reason each wait keeps the raw
 * link pointer, holds a TWaitScope and compares LinkPtr with its pointer after the hook ran.
 * Failures come back as return values, with the reason in LastError and LinkGone telling a lost
 * link from a wrong answer.
 */
#include "protocol/CommKXTDA.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "link/Pipe_TcpIp.h"
#include "link/Pipe_abstract.h"
#include "protocol/message_codec.h"

namespace pbx {

namespace {

std::mutex gChannelMutex;
// The map is a function static, so it exists at the first call even when that comes from a static
// initialiser elsewhere. Hold gChannelMutex while using the reference.
std::map<int, TKXTDAcomm::LinkFactory>& ChannelFactories() {
    static std::map<int, TKXTDAcomm::LinkFactory> factories;
    return factories;
}

// The longest single block on the data event: the wait hook runs at least this
// often, so a window waiting on a silent PBX still repaints and answers clicks.
constexpr int kWaitStepMs = 50;
// The longest single sleep of Delay.
constexpr int kDelayStepMs = 50;

}  // namespace

// Counts the waits in progress, so that a link freed by a handler that runs
// inside a wait (through the hook) outlives the wait that still holds it.
class TWaitScope {
public:
    explicit TWaitScope(TKXTDAcomm& comm) : Comm(comm) { ++Comm.WaitDepth; }
    // Only the outermost wait empties RetiredLinks. Waits nest when a hook handler starts a
    // transfer of its own, and an inner one must not free a link that an outer one still points
    // to.
    ~TWaitScope() {
        if (--Comm.WaitDepth == 0) Comm.RetiredLinks.clear();
    }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

private:
    TKXTDAcomm& Comm;
};

TKXTDAcomm::TKXTDAcomm() = default;

TKXTDAcomm::~TKXTDAcomm() {
    RetiredLinks.clear();
    LinkPtr.reset();
}

// A second registration for the same channel replaces the first. It affects links created later,
// not the one in use.
void TKXTDAcomm::RegisterChannel(int channel, LinkFactory factory) {
    std::lock_guard<std::mutex> lock(gChannelMutex);
    ChannelFactories()[channel] = std::move(factory);
}

// Inside a wait the link is closed and parked in RetiredLinks instead of destroyed, because a
// caller further up the stack still uses its pointer. The move leaves LinkPtr null, which is how
// that caller notices the loss; outside a wait the reset destroys the link at once.
void TKXTDAcomm::ReleaseLink() {
    if (!LinkPtr) return;
    if (WaitDepth > 0) {
        LinkPtr->Close();
        RetiredLinks.push_back(std::move(LinkPtr));
    }
    LinkPtr.reset();
}

// LinkSource, when set, decides for every channel, then LAN is built in, then the registered
// factories are asked. A channel nobody registered leaves LinkPtr null, which Connect reports as
// crLinkNotOpen.
void TKXTDAcomm::CreateLink(int channel) {
    ReleaseLink();
    if (LinkSource) {
        LinkPtr = LinkSource(*this, channel);
        return;
    }
    if (channel == chLan) {
        LinkPtr = std::make_unique<TTCPIPpipe>();
        return;
    }
    LinkFactory factory;
    {
        // The factory is copied under the lock and called after it is released, so a factory that
        // itself registers a channel does not deadlock.
        std::lock_guard<std::mutex> lock(gChannelMutex);
        auto it = ChannelFactories().find(channel);
        if (it != ChannelFactories().end()) factory = it->second;
    }
    if (factory) LinkPtr = factory(*this, channel);
}

bool TKXTDAcomm::IsTcp() const { return LinkPtr && LinkPtr->UsesLengthPrefix(); }

ByteString TKXTDAcomm::ForLink(const ByteString& frame) const { return FrameForLink(frame, PadFrames, IsTcp()); }

void TKXTDAcomm::SendFramed(const ByteString& bytes) {
    if (!LinkPtr) return;
    LinkPtr->StartTimer();
    LinkPtr->Send(bytes);
}

// Runs the hook at least once, even for 0 ms, and once more after the last sleep. Without slow
// handlers a delay of 120 ms sleeps about 50, 50 and 20 ms. A handler may have dropped the link by
// the time this returns, so callers must look at LinkPtr again.
void TKXTDAcomm::Delay(int milliseconds) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (WaitHook) WaitHook->ProcessEvents();
        const auto now = clock::now();
        if (now >= end) break;
        std::this_thread::sleep_for(std::min<clock::duration>(end - now, std::chrono::milliseconds(kDelayStepMs)));
    }
}

// Returns false when a handler replaced or released the link, and the caller must then stop
// waiting on it. True only means that a step has passed, not that data came; the caller looks at
// the ring again.
bool TKXTDAcomm::WaitStep(TPipe* link, int64_t waitStart) {
    if (WaitHook) {
        WaitHook->ProcessEvents();
        if (LinkPtr.get() != link) return false;
    }
    // Sleep on the data event, but not past the time-out or the wait's bound.
    const int step = std::clamp(link->RemainingMs(waitStart), 1, kWaitStepMs);
    link->DataEvent.WaitFor(step);
    return true;
}

// Turns the end of a wait into LastError and LinkGone. When the link is closed the two counts are
// ignored. Otherwise frames passed over take precedence over stray bytes in the text, and either
// of them keeps LinkGone false.
void TKXTDAcomm::NoteWaitFailure(TPipe* link, bool closed, std::size_t strayBytes, int passedOver) {
    if (closed) {
        LastError = LinkChannel == chRS232 ? "the serial line was lost"
                    : LinkChannel == chUsb ? "the USB link to the PBX was lost"
                                           : "the PBX closed the connection";
        LinkGone = true;
        return;
    }
    // Nothing at all came back: the PBX is gone (or the line is). Bytes that
    // make no frame are a PBX that answers wrongly, not a lost link.
    LinkGone = strayBytes == 0 && passedOver == 0;
    LastError = "no reply within " + std::to_string(link ? link->Timeout : 0) + " ms";
    if (passedOver > 0)
        LastError += " (" + std::to_string(passedOver) + " frame" + (passedOver == 1 ? "" : "s") +
                     " that answered an earlier request passed over)";
    else if (strayBytes > 0)
        LastError += " (" + std::to_string(strayBytes) + " bytes arrived that make no valid reply frame)";
}

void TKXTDAcomm::NoteFailure(const std::string& why) { LastError = why; }

int TKXTDAcomm::Connect(const std::string& password, int channel) {
    LinkGone = false;
    CancelNoted = false;
    LinkChannel = channel;
    CreateLink(channel);
    if (!LinkPtr) return crLinkNotOpen;
    // Positions belong to one link's ring, so FrameEnd is made anew for each new link.
    FrameEnd = std::make_unique<TCircularPChar>(LinkPtr->WritePos());
    PadFrames = true;
    // Padding stays on only for channels other than USB and LAN; only USB lowers the window to 1.
    AckWindow = 8;
    if (channel == chUsb) {
        PadFrames = false;
        AckWindow = 1;
    }
    if (channel == chLan) {
        PadFrames = false;
        if (auto* tcp = dynamic_cast<TTCPIPpipe*>(LinkPtr.get())) tcp->SetAddress(IpAddress, IpPort);
    }
    // (The RS-232 factory hands the serial settings to its link when it creates it.)
    bool opened = false;
    {
        // A handler that runs during the connect wait may disconnect: the link
        // then outlives this wait and the connect fails.
        TWaitScope scope(*this);
        TPipe* link = LinkPtr.get();
        if (WaitHook) link->WhileOpening = [this] { WaitHook->ProcessEvents(); };
        opened = link->Open();
        link->WhileOpening = nullptr;
        // The result of Open counts for nothing if a handler dropped the link meanwhile. The
        // pointer itself was still valid above because the scope keeps a retired link alive.
        if (LinkPtr.get() != link) return crLinkNotOpen;
    }
    if (!opened) {
        // A connect still pending in the background is stopped here, not left running.
        LinkPtr->Close();
        return crLinkNotOpen;
    }
    const ByteString coded = CodePassword(password, PbxModel);
    int result = crNoReply;
    // Only a missing or unusable reply, or DSR off, is tried again; a refusal ends the loop, as
    // the same password would be sent again. The pause also follows the third attempt, before the
    // longer failure path below.
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = Login(coded);
        if (result == crConnected || result == crRefused) break;
        // A PBX that closed the connection answers no further attempt.
        if (LinkPtr && !LinkPtr->Connected()) break;
        Delay(LoginRetryPause);
        if (!LinkPtr) return crLinkNotOpen;  // disconnected by a handler during the pause
    }
    if (result == crConnected) return crConnected;
    // The link is closed but LinkPtr stays set, so a later Disconnect finds it unconnected and
    // sends no logout.
    if (LinkPtr) LinkPtr->Close();
    Delay(FailedConnectPause);
    return result;
}

int TKXTDAcomm::Login(const ByteString& codedPassword) {
    LoggedIn = false;
    FirmwareText = "???";
    if (!LinkPtr) return crLinkNotOpen;
    LinkPtr->Clear();
    LinkPtr->StartTimer();
    if (!LinkPtr->DsrOn()) return crDsrOff;
    LinkPtr->Send(WakeUpForLink(IsTcp()));
    ByteString reply;
    const ByteString login = LoginFrame(codedPassword);
    const bool ok = Exchange(ForLink(login), reply, [&](const ByteString& f) { return ReplyAnswers(login, f); });
    // Kept on failure too; Exchange then hands back the raw bytes that arrived instead of a frame.
    VersionReply = reply;
    if (ok && IsLoginReply(reply)) {
        if (IsLoginRefused(reply)) {
            LastError = "the PBX refused the password";
            return crRefused;
        }
        QueryFirmware();
        QueryPbxType();
        LoggedIn = true;
        return crConnected;
    }
    if (ok) LastError = "the reply to the login is " + std::to_string(reply.size()) + " bytes long (at least 48 expected)";
    return crNoReply;
}

bool TKXTDAcomm::QueryFirmware() {
    ByteString reply;
    const ByteString query = FirmwareQueryFrame();
    if (!Exchange(ForLink(query), reply, [&](const ByteString& f) { return ReplyAnswers(query, f); })) return false;
    if (!IsFirmwareReply(reply)) {
        LastError = "the firmware reply is " + std::to_string(reply.size()) + " bytes long (at least 36 expected)";
        return false;
    }
    FirmwareText = FirmwareTextOf(reply);
    return true;
}

bool TKXTDAcomm::QueryPbxType() {
    PbxTypeReply.clear();
    ByteString reply;
    const ByteString query = PbxTypeQueryFrame();
    if (!Exchange(ForLink(query), reply, [&](const ByteString& f) { return ReplyAnswers(query, f); })) return false;
    if (!IsPbxTypeReply(reply)) {
        LastError = "the PBX type reply is " + std::to_string(reply.size()) + " bytes long (at least 9 expected)";
        return false;
    }
    PbxTypeReply = reply;
    return true;
}

// May be called by a handler inside a running Exchange. Busy is then set, so the logout Exchange
// returns at once without sending, and the link is closed and retired for the outer wait to
// notice. LinkPtr is tested again after the logout because its own wait runs the hook as well.
void TKXTDAcomm::Disconnect() {
    if (!LinkPtr) return;
    // A link closed after a failed connect can carry no logout: skip the wait.
    ByteString reply;
    // No reply check is passed, so the first frame to arrive ends the wait, and a failure changes
    // nothing in what follows.
    if (LinkPtr->Connected()) Exchange(ForLink(LogoutFrame()), reply);
    if (LinkPtr) LinkPtr->Busy = false;
    LoggedIn = false;
    if (LinkPtr) LinkPtr->Close();
    ReleaseLink();
}

// True when a complete frame starts at the position; FrameEnd then points just behind it. On false
// FrameEnd is untouched, so a frame still arriving can be tried again from the same place.
bool TKXTDAcomm::FrameAt(const TCircularPChar& position) {
    if (!LinkPtr) return false;
    const std::size_t length = FrameLengthAt(position, LinkPtr->WritePos());
    if (length == 0) return false;
    TCircularPChar end = position;
    end.Advance(static_cast<std::ptrdiff_t>(length));
    if (FrameEnd) FrameEnd->Assign(end);
    else FrameEnd = std::make_unique<TCircularPChar>(end);
    return true;
}

// Sends a request and waits for the frame that `answers` accepts, or for any frame when no check
// is given. On failure `reply` holds the raw bytes received since the request, for diagnosis. Only
// one exchange runs per link: a nested call finds Busy set and returns false without touching
// LastError.
bool TKXTDAcomm::Exchange(const ByteString& frame, ByteString& reply, const ReplyCheck& answers) {
    reply.clear();
    if (!LinkPtr) {
        LastError = "not connected to the PBX";
        LinkGone = true;
        return false;
    }
    if (LinkPtr->Busy) return false;
    TPipe* link = LinkPtr.get();
    TWaitScope scope(*this);
    link->Busy = true;
    // Reset before sending: done afterwards, it could wipe out the signal of a quick reply.
    link->DataEvent.ResetEvent();
    const bool tcp = IsTcp();
    const TCircularPChar q = link->WritePos();
    // Where the next reply unit starts (its length prefix on TCP/IP).
    TCircularPChar next = q;
    int passedOver = 0;
    link->StartTimer();
    const int64_t waitStart = link->Ticks();
    bool ok = false;
    bool linkGone = false;
    bool closed = false;
    // An error raised while the frame goes out or the reply is awaited (by
    // the link, or by a handler the wait hook ran) must not leave the link
    // busy: no exchange would ever run on it again.
    struct TFreeOnError {
        TKXTDAcomm& Comm;
        TPipe* Link;
        // Comparing counts instead of testing for any exception keeps this right when Exchange
        // itself is called while another exception unwinds.
        int Errors = std::uncaught_exceptions();
        ~TFreeOnError() {
            if (std::uncaught_exceptions() > Errors && Comm.LinkPtr.get() == Link) Link->Busy = false;
        }
    } freeOnError{*this, link};
    link->Send(frame);
    for (;;) {
        // On TCP/IP no byte is looked at before the 2-byte prefix has arrived.
        TCircularPChar p = next;
        if (tcp) p.Advance(2);
        // Looking for a frame comes before the connection test, so a reply that arrived just
        // before the PBX closed the link is still accepted.
        if ((!tcp || next.DistanceTo(link->WritePos()) >= 2) && FrameAt(p)) {
            const ByteString candidate = p.TextTo(*FrameEnd);
            if (!answers || answers(candidate)) {
                reply = candidate;
                ok = true;
                LinkGone = false;
                break;
            }
            // A late reply to an earlier request: not this request's answer.
            ++passedOver;
            // Searching goes on behind the rejected frame; on TCP/IP the next length prefix starts
            // there. The wait's start is not moved.
            next = *FrameEnd;
            continue;
        }
        // Every byte the link received is in the ring before it reports the end.
        if (!link->Connected()) {
            closed = true;
            break;
        }
        if (link->WaitOver(waitStart)) break;
        if (!WaitStep(link, waitStart)) {
            linkGone = true;
            break;
        }
    }
    if (!ok) {
        reply = q.TextTo(link->WritePos());
        // Stray bytes are counted from `next`, so frames passed over are not counted again as
        // garbage.
        NoteWaitFailure(link, closed, next.DistanceTo(link->WritePos()), passedOver);
    }
    if (!linkGone) link->Busy = false;
    return ok;
}

bool TKXTDAcomm::ReceiveNext(ByteString& frame) { return ReceiveFrame(frame, false) == TReadResult::Done; }

TKXTDAcomm::TReadResult TKXTDAcomm::ReceiveReply(ByteString& frame) { return ReceiveFrame(frame, true); }

// Reads the next frame in the stream without sending anything, starting where the last one ended,
// so successive calls walk through a series of frames. With reportDamage a bad start, checksum,
// length prefix or a cut-off frame gives Damaged and sets Damage; without it such bytes simply run
// into the time-out and give Failed.
TKXTDAcomm::TReadResult TKXTDAcomm::ReceiveFrame(ByteString& frame, bool reportDamage) {
    frame.clear();
    if (!LinkPtr) {
        LastError = "not connected to the PBX";
        LinkGone = true;
        return TReadResult::Failed;
    }
    TPipe* link = LinkPtr.get();
    TWaitScope scope(*this);
    link->DataEvent.ResetEvent();
    const int64_t waitStart = link->Ticks();
    if (!FrameEnd) FrameEnd = std::make_unique<TCircularPChar>(link->WritePos());
    TCircularPChar p = *FrameEnd;
    const TCircularPChar from = p;
    bool damaged = false;
    // Waits one step; false (with the reason noted) when the wait is over.
    auto waitMore = [&]() {
        if (!link->Connected()) {
            NoteWaitFailure(link, true, 0, 0);
            return false;
        }
        if (link->WaitOver(waitStart)) {
            // Counted from before the length prefix: if only the 2 prefix bytes came on TCP/IP,
            // that is 2 stray bytes and a damaged reply, not silence.
            const std::size_t stray = from.DistanceTo(link->WritePos());
            NoteWaitFailure(link, false, stray, 0);
            // Bytes that never became a frame: a frame cut short on the line.
            if (reportDamage && stray > 0) {
                damaged = true;
                Damage = "a frame cut short (" + std::to_string(stray) + " bytes, then nothing)";
            }
            return false;
        }
        return WaitStep(link, waitStart);
    };
    auto failed = [&] { return damaged ? TReadResult::Damaged : TReadResult::Failed; };
    std::size_t prefix = 0;
    if (IsTcp()) {
        while (p.DistanceTo(link->WritePos()) < 2) {
            if (!waitMore()) return failed();
        }
        // The prefix is big-endian: bytes 0x01 0x2C give 1 * 256 + 44 = 300.
        prefix = std::size_t{p.CharAt(0)} << 8 | p.CharAt(1);
        p.Advance(2);
    }
    for (;;) {
        if (reportDamage) {
            const TFrameCheck check = CheckFrameAt(p, link->WritePos());
            if (check == TFrameCheck::BadStart || check == TFrameCheck::BadChecksum) {
                Damage = check == TFrameCheck::BadStart ? "a byte that starts no frame (a stray byte or a frame's lost head)"
                                                        : "a frame with a wrong checksum";
                return TReadResult::Damaged;
            }
        }
        if (FrameAt(p)) {
            frame = p.TextTo(*FrameEnd);
            // The frame's own length found its end; the prefix must agree. FrameEnd has already
            // moved here, and SettleLine sets it anew before a repeat.
            if (reportDamage && IsTcp() && prefix != frame.size()) {
                Damage = "a frame whose length prefix does not match it";
                frame.clear();
                return TReadResult::Damaged;
            }
            LinkGone = false;
            return TReadResult::Done;
        }
        if (!waitMore()) return failed();
    }
}

// Waits until no byte has arrived for SettleQuietMs, then throws away what came, so that the rest
// of a damaged reply is not read as the answer to the repeated request. Each new byte restarts the
// quiet period, and link->Timeout bounds the whole wait.
bool TKXTDAcomm::SettleLine() {
    TPipe* link = LinkPtr.get();
    if (link == nullptr) {
        LastError = "not connected to the PBX";
        LinkGone = true;
        return false;
    }
    TWaitScope scope(*this);
    const int64_t waitStart = link->Ticks();
    TCircularPChar seen = link->WritePos();
    int64_t quietSince = waitStart;
    for (;;) {
        if (!link->Connected()) {
            NoteWaitFailure(link, true, 0, 0);
            return false;
        }
        const TCircularPChar now = link->WritePos();
        const int64_t tick = link->Ticks();
        if (!(now == seen)) {
            seen = now;
            quietSince = tick;
        } else if (tick - quietSince >= SettleQuietMs) {
            break;
        }
        if (tick - waitStart > link->Timeout) {
            LastError = "after a damaged reply the PBX went on sending for " + std::to_string(link->Timeout) +
                        " ms; the line never went quiet";
            return false;
        }
        link->DataEvent.ResetEvent();
        if (WaitHook) {
            WaitHook->ProcessEvents();
            if (LinkPtr.get() != link) return false;
        }
        // A fifth of the quiet time, within 1 to 50 ms: 200 ms gives steps of 40, 1000 ms gives
        // 50.
        link->DataEvent.WaitFor(std::clamp(SettleQuietMs / 5, 1, kWaitStepMs));
    }
    link->Clear();
    // Must follow Clear, so that the next ReceiveFrame starts at the ring's present write position
    // and not behind the damaged frame.
    FrameEnd = std::make_unique<TCircularPChar>(link->WritePos());
    return true;
}

// Runs `attempt` again only after Damaged; Done and Failed go straight back. ReadRepeats counts
// the repeats, not the attempts: with 2 the block is asked for three times, and the message says
// 3. `repeated` is false on the first call and true after that.
TKXTDAcomm::TReadResult TKXTDAcomm::RepeatWhileDamaged(const ByteString& blockId,
                                                      const std::function<TReadResult(bool repeated)>& attempt) {
    for (int repeats = 0;; ++repeats) {
        const TReadResult result = attempt(repeats > 0);
        if (result != TReadResult::Damaged) return result;
        if (repeats >= ReadRepeats) {
            LastError = "the read of block " + BlockIdText(blockId) + " was asked for " + std::to_string(repeats + 1) +
                        " times and every reply arrived damaged (the last: " + Damage +
                        "); check the cable or the line to the PBX";
            // Bytes did arrive, if damaged, so the link is not reported as lost.
            LinkGone = false;
            return TReadResult::Failed;
        }
        if (!SettleLine()) return TReadResult::Failed;
        RaiseTransferRepeat(Damage);
    }
}

// The handler may throw to stop the transfer, as TStopAtRequests does with ECancelled, so this has
// to be raised before the transfer's first byte goes out.
void TKXTDAcomm::RaiseTransferStart(const ByteString& command, int total) {
    if (OnTransferStart) OnTransferStart(*this, command, total);
}

void TKXTDAcomm::RaiseTransferProgress(int done) {
    if (OnTransferProgress) OnTransferProgress(*this, done);
}

void TKXTDAcomm::RaiseTransferEnd(bool success) {
    if (OnTransferEnd) OnTransferEnd(*this, success);
}

void TKXTDAcomm::RaiseTransferData(int64_t done, int64_t total) {
    if (OnTransferData) OnTransferData(*this, done, total);
}

void TKXTDAcomm::RaiseTransferRepeat(const std::string& why) {
    if (OnTransferRepeat) OnTransferRepeat(*this, why);
}

// Clears the mark of an earlier cancel, so that a later failure is not taken for one.
void TKXTDAcomm::BeginTransfer() { CancelNoted = false; }

// Without a CancelRequested callback the answer is always no. On a yes, CancelNoted lets a cancel
// be told from a real failure, and the caller has to end the transfer itself.
bool TKXTDAcomm::StopHere() {
    if (!CancelRequested || !CancelRequested()) return false;
    CancelNoted = true;
    LastError = "cancelled by the user";
    return true;
}

}  // namespace pbx
