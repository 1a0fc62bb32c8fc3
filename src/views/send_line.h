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
// "Extensions: nothing to send: no changes since the last read or send."
std::string NothingToSendLine(const std::string& view);

// "Extensions: 3 unsent changes", "Extensions: no unsent changes"; with a
// programme open offline nothing is sent: "Extensions: 3 unsaved changes".
std::string UnsentText(const std::string& view, int count, bool offline = false);
// "Extensions (3)"; the caption alone when nothing is unsent.
std::string ToggleCaption(const std::string& caption, int count);

}  // namespace pbx
