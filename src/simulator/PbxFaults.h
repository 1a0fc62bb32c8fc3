#pragma once
// Faults a simulated PBX can be told to commit, so that the client's error
// paths can be exercised over every link.
//
// Fault text (pbxsim --fault, repeatable):   KIND@TRIGGER
//   TRIGGER  frame=N          armed when the N-th frame from the PC arrives
//                             (counted from 1 over the simulator's whole run,
//                             the wake-up byte not counted); fires once, at
//                             the first reply it can affect
//            block=HHHHHHHH   armed by every transfer request for that block
//                             id (8 hex digits); fires once per transfer
//            block=HHHHHHHH,reply=K
//                             fires once over the run, at the K-th frame the
//                             PBX sends in a transfer of that block (the first
//                             that sends so many)
//                             (from 1: the first reply frame of a block read,
//                             the answer of a whole-block read); reply=last
//                             is the transfer's last frame (a block read's
//                             last data frame, a whole-block read's end frame)
//            write=N          armed by the N-th write request (block write or
//                             whole-block write, counted from 1 over the
//                             simulator's whole run); fires once, in that write
//   KIND     silence          the reply is not sent (nor the rest of the answer
//                             to that frame); a running transfer is abandoned
//            drop             the connection is closed when the trigger arms
//            checksum         the reply frame carries a wrong checksum
//            stray            one stray byte (0xA5) goes out before the reply
//            wrongack         an acknowledgement of a block write or a
//                             whole-block write carries a wrong value
//            refusewrite      a write request is refused: the block write gets
//                             a negative acknowledgement, the whole-block
//                             write a refusal (reads go on)
//            refuse           a transfer request is refused: the block read
//                             gets no answer (the protocol has no negative
//                             reply for it), the block write a negative
//                             acknowledgement, the whole-block read a short
//                             answer and the whole-block write a refusal
//            flood            a block read is answered with frame after frame
//                             of data beyond the records asked for, never
//                             the last one (up to 65535 frames)
//            silencewrite     like silence, but only a reply to a write frame
//                             (block write, whole-block write) is withheld;
//                             reads and queries are answered, so a client can
//                             read a block and then meet silence writing it
#include <cstdint>
#include <string>
#include <vector>

#include "link/byte_string.h"

namespace pbx {

enum class TFaultKind { Silence, Drop, Checksum, Stray, WrongAck, RefuseWrite, Refuse, Flood, SilenceWrite };

struct TFault {
    TFaultKind Kind = TFaultKind::Silence;
    bool ByBlock = false;
    bool ByWrite = false;
    uint64_t Frame = 0;   // trigger frame=N (1-based)
    uint64_t Write = 0;   // trigger write=N (1-based)
    ByteString Block;     // trigger block=... (4 bytes)
    uint64_t Reply = 0;   // with block=...: ,reply=K (1-based); 0 for none
    bool ReplyLast = false;  // with block=...: ,reply=last
    // Run state, kept by the engine.
    bool Armed = false;
    bool Spent = false;   // a frame fault fires only once

    std::string Text() const;  // back to the fault text
    // block=...,reply=...: fires at one frame of the transfer, once.
    bool AtReply() const { return ByBlock && (Reply > 0 || ReplyLast); }
};

// Parses one fault text; throws std::invalid_argument with a message
// that says what is wrong.
TFault ParseFault(const std::string& spec);

// The byte sent by the "stray" fault.
constexpr uint8_t kStrayByte = 0xA5;

// Lines describing the syntax, for --help.
std::string FaultHelp();

const char* FaultKindName(TFaultKind kind);

}  // namespace pbx
