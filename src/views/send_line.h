#pragma once
// The line a view shows after "Send to PBX" (what was sent, or why not) and
// the texts of its unsent changes (the status bar, the view's toggle).
#include <string>
#include <vector>

namespace pbx {

// What went to the PBX, as counted nouns: {"4 changed records", "3 keys"}.
using TSentParts = std::vector<std::string>;

// "Extensions: 4 changed records sent to the PBX at 14:02."
std::string SentLine(const std::string& view, const TSentParts& parts, const std::string& time);
// "Extensions: not sent at 14:02: the PBX did not take the data (no reply
// within 8000 ms). Your edits are kept: send again when the PBX answers."
std::string NotSentLine(const std::string& view, const std::string& table, const std::string& failure,
                        const std::string& time);
// How a send that did not store everything ended, as the view's line says it.
enum class TSendEnd {
    NotSent,  // the PBX holds what it held
    Partly,   // some of the changes are stored, others not
    Unknown,  // nobody knows what the PBX holds: never said as "not sent"
};
// The line for each end: NotSent as NotSentLine; Partly "Speed dials: partly
// stored at 14:02: <trouble>. Your edits are kept: send again ..."; Unknown
// "Speed dials: outcome unknown at 14:02: <trouble>; <how to check>. Your
// edits are kept."
std::string SendEndLine(TSendEnd end, const std::string& view, const std::string& table, const std::string& trouble,
                        const std::string& howToCheck, const std::string& time);
// After a send that stored the other records: "; 1 record refused: Speed
// dial 4: the name 'Łukasz' ... (kept as an unsent edit)".
std::string RefusedAtSendText(const std::vector<std::string>& refused);

// "Extensions: nothing to send: no changes since the last read or send."
std::string NothingToSendLine(const std::string& view);

// "Extensions: 3 unsent changes", "Extensions: no unsent changes"; with a
// programme open offline nothing is sent: "Extensions: 3 unsaved changes".
std::string UnsentText(const std::string& view, int count, bool offline = false);
// "Extensions (3)"; the caption alone when nothing is unsent.
std::string ToggleCaption(const std::string& caption, int count);

}  // namespace pbx
