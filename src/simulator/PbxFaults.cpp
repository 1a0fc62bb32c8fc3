/*
 * Turns fault texts of the form KIND@TRIGGER into TFault values and back, and supplies the help
 * text. The kind table links enum and text both ways: ParseFault searches it by name,
 * FaultKindName by value. ParseFault cuts the text from left to right and hands the first part it
 * can't accept to Bad, which throws, so a TFault comes back only when the whole text was
 * understood. Nothing here sets Armed or Spent; a parsed fault starts with both false.
 */
#include "simulator/PbxFaults.h"

#include <stdexcept>

#include "simulator/PbxProgramme.h"

namespace pbx {

namespace {

struct TKindName {
    TFaultKind Kind;
    const char* Name;
};
// A kind without a row here can't be parsed and prints as "?". Names are compared exactly, case
// included, so renaming one breaks fault texts already in use.
constexpr TKindName kKinds[] = {
    {TFaultKind::Silence, "silence"},         {TFaultKind::Drop, "drop"},
    {TFaultKind::Checksum, "checksum"},       {TFaultKind::Stray, "stray"},
    {TFaultKind::WrongAck, "wrongack"},       {TFaultKind::RefuseWrite, "refusewrite"},
    {TFaultKind::Refuse, "refuse"},           {TFaultKind::Flood, "flood"},
    {TFaultKind::SilenceWrite, "silencewrite"},
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Being [[noreturn]], it lets ParseFault go on after a check without an else: the code that
// follows may rely on the check having held.
[[noreturn]] void Bad(const std::string& spec, const std::string& why) {
    throw std::invalid_argument("bad fault \"" + spec + "\": " + why + " (expected KIND@frame=N, KIND@block=HHHHHHHH, KIND@block=HHHHHHHH,reply=K or KIND@write=N)");
}

}  // namespace

const char* FaultKindName(TFaultKind kind) {
    for (const auto& k : kKinds)
        if (k.Kind == kind) return k.Name;
    return "?";
}

std::string TFault::Text() const {
    std::string text = FaultKindName(Kind);
    // A fault from ParseFault has at most one of ByBlock and ByWrite set; with neither, the
    // trigger is a frame number. Numbers are printed from their value, so frame=007 comes back as
    // frame=7.
    if (ByBlock) {
        text += "@block=" + HexId(Block);
        if (ReplyLast) text += ",reply=last";
        else if (Reply > 0) text += ",reply=" + std::to_string(Reply);
    } else if (ByWrite) {
        text += "@write=" + std::to_string(Write);
    } else {
        text += "@frame=" + std::to_string(Frame);
    }
    return text;
}

TFault ParseFault(const std::string& spec) {
    const auto at = spec.find('@');
    if (at == std::string::npos) Bad(spec, "no '@'");
    const std::string kind = spec.substr(0, at);
    // For checksum@block=0000A0B1,reply=2 this is "block=0000A0B1,reply=2". The cut at the first
    // '=' below then gives "block" and "0000A0B1,reply=2"; the later '=' stays in the value.
    const std::string trigger = spec.substr(at + 1);
    TFault fault;
    bool known = false;
    for (const auto& k : kKinds) {
        if (kind == k.Name) {
            fault.Kind = k.Kind;
            known = true;
        }
    }
    if (!known) Bad(spec, "unknown kind \"" + kind + "\"");
    const auto eq = trigger.find('=');
    if (eq == std::string::npos) Bad(spec, "no '=' in the trigger");
    const std::string what = trigger.substr(0, eq);
    const std::string value = trigger.substr(eq + 1);
    if (what == "frame" || what == "write") {
        // The digit test must come before stoull, which would accept a sign, leading blanks or
        // trailing text. At most twelve digits, leading zeros included, keep the value far below
        // the uint64_t limit, so stoull can't throw out_of_range.
        if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos)
            Bad(spec, what + " number \"" + value + "\" is not a decimal number");
        const uint64_t n = std::stoull(value);
        if (n == 0) Bad(spec, what + "s count from 1");
        // The comma operator keeps both assignments under the else; a frame trigger leaves both
        // flags false.
        if (what == "frame") fault.Frame = n;
        else fault.Write = n, fault.ByWrite = true;
    } else if (what == "block") {
        // HHHHHHHH, or HHHHHHHH,reply=K / HHHHHHHH,reply=last
        const auto comma = value.find(',');
        const std::string id = value.substr(0, comma);
        if (id.size() != 8) Bad(spec, "block id \"" + id + "\" is not 8 hex digits");
        for (std::size_t i = 0; i < 8; i += 2) {
            const int hi = HexValue(id[i]);
            const int lo = HexValue(id[i + 1]);
            if (hi < 0 || lo < 0) Bad(spec, "block id \"" + id + "\" is not 8 hex digits");
            // Two digits make one byte, high digit first: "A0" gives 10 * 16 + 0 = 160. Eight
            // digits thus fill the four bytes of Block in the order written.
            fault.Block.push_back(static_cast<char>(hi * 16 + lo));
        }
        fault.ByBlock = true;
        if (comma != std::string::npos) {
            const std::string reply = value.substr(comma + 1);
            // rfind with position 0 can match only at the start, so this is a prefix test;
            // substr(6) then drops "reply=".
            if (reply.rfind("reply=", 0) != 0) Bad(spec, "\"" + reply + "\" after the block id is not reply=K");
            const std::string number = reply.substr(6);
            if (number == "last") {
                fault.ReplyLast = true;
            } else {
                if (number.empty() || number.size() > 12 || number.find_first_not_of("0123456789") != std::string::npos)
                    Bad(spec, "reply number \"" + number + "\" is neither a decimal number nor last");
                fault.Reply = std::stoull(number);
                // Reply 0 means that no reply was named, so letting it through would make
                // AtReply() false and leave a plain block fault.
                if (fault.Reply == 0) Bad(spec, "replies count from 1");
            }
        }
    } else {
        Bad(spec, "unknown trigger \"" + what + "\"");
    }
    return fault;
}

std::string FaultHelp() {
    return "Faults (--fault KIND@TRIGGER, repeatable):\n"
           "  TRIGGER  frame=N         armed by the N-th frame from the PC (from 1, over the\n"
           "                           whole run, wake-up bytes not counted); fires once, at\n"
           "                           the first reply it can affect\n"
           "           block=HHHHHHHH  armed by every transfer request for that 4-byte block\n"
           "                           id; fires once per transfer\n"
           "           block=HHHHHHHH,reply=K\n"
           "                           fires once, at the K-th frame the PBX sends in the\n"
           "                           first transfer of that block (K from 1, or last)\n"
           "  KIND     silence         send no reply (and abandon a running transfer)\n"
           "           drop            close the connection\n"
           "           checksum        send the reply with a wrong checksum\n"
           "           stray           send one stray byte (0xA5) before the reply\n"
           "           wrongack        send a block write or whole-block write acknowledgement\n"
           "                           with a wrong value\n"
           "           refusewrite     refuse a block write or whole-block write request\n"
           "           refuse          refuse a transfer request (a block read then gets no\n"
           "                           answer at all)\n"
           "           flood           answer a block read with data frames beyond the records\n"
           "                           asked for, never the last frame\n"
           "           silencewrite    send no reply to a block write or whole-block write frame\n"
           "                           (and abandon the write); reads and queries are answered.\n"
           "                           A block write that was complete is stored, only its\n"
           "                           acknowledgement is lost\n"
           "  Examples: silence@frame=5  checksum@block=00000001  refuse@block=0000A0B1\n"
           "            silencewrite@block=42010400  refusewrite@write=2\n"
           "            stray@block=42010400,reply=last\n";
}

}  // namespace pbx
