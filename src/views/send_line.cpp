#include "views/send_line.h"

#include "views/count_text.h"
#include "views/import_report.h"

namespace pbx {

std::string SentLine(const std::string& view, const TSentParts& parts, const std::string& time) {
    return view + ": " + (parts.empty() ? std::string("sent") : JoinAnd(parts) + " sent") + " to the PBX at " + time + ".";
}

std::string NotSentLine(const std::string& view, const std::string& table, const std::string& failure,
                        const std::string& time) {
    return view + ": not sent at " + time + ": " + (table == view ? "the PBX" : table + ": the PBX") +
           " did not take the data" + (failure.empty() ? "" : " (" + failure + ")") +
           ". Your edits are kept: send again when the PBX answers.";
}

std::string NothingToSendLine(const std::string& view) {
    return view + ": nothing to send: no changes since the last read or send.";
}

std::string UnsentText(const std::string& view, int count, bool offline) {
    const std::string kind = offline ? "unsaved" : "unsent";
    return view + ": " + (count == 0 ? "no " + kind + " changes" : CountText(count, kind + " change", kind + " changes"));
}

std::string ToggleCaption(const std::string& caption, int count) {
    return count > 0 ? caption + " (" + std::to_string(count) + ")" : caption;
}

}  // namespace pbx
