/*
 * Builds the lines a view shows after a send to the PBX and the texts that count its unsent
 * changes. The functions share no state: the caller passes in names, time and trouble and gets the
 * finished text back. SendEndLine chooses the wording by how the send ended and hands the NotSent
 * case to NotSentLine.
 */
#include "views/send_line.h"

#include "views/count_text.h"
#include "views/import_report.h"

namespace pbx {

std::string SentLine(const std::string& view, const TSentParts& parts, const std::string& time) {
    return view + ": " + (parts.empty() ? std::string("sent") : JoinAnd(parts) + " sent") + " to the PBX at " + time + ".";
}

std::string NotSentLine(const std::string& view, const std::string& table, const std::string& failure,
                        const std::string& time) {
    // The table is named only where it differs from the view: view "Extensions" with table "Names"
    // gives "Extensions: not sent at 14:02: Names: the PBX did not take the data". An empty
    // failure leaves out the brackets.
    return view + ": not sent at " + time + ": " + (table == view ? "the PBX" : table + ": the PBX") +
           " did not take the data" + (failure.empty() ? "" : " (" + failure + ")") +
           ". Your edits are kept: send again when the PBX answers.";
}

std::string SendEndLine(TSendEnd end, const std::string& view, const std::string& table, const std::string& trouble,
                        const std::string& howToCheck, const std::string& time) {
    const std::string which = table == view ? "" : table + ": ";
    switch (end) {
    case TSendEnd::NotSent: return NotSentLine(view, table, trouble, time);
    case TSendEnd::Partly:
        return view + ": partly stored at " + time + ": " + which + trouble +
               ". Your edits are kept: send again when the PBX answers.";
    case TSendEnd::Unknown:
        // Unlike the other ends, this one gives the way to check instead of the advice to send
        // again.
        return view + ": outcome unknown at " + time + ": " + which + trouble + "; " + howToCheck +
               ". Your edits are kept.";
    }
    // Reached only by a value outside the enumerators, which is then reported as not sent.
    return NotSentLine(view, table, trouble, time);
}

std::string RefusedAtSendText(const std::vector<std::string>& refused) {
    if (refused.empty()) return {};
    std::string text = CountText(static_cast<long long>(refused.size()), "record", "records") + " refused, kept as " +
                       (refused.size() == 1 ? "an unsent edit" : "unsent edits") + ": ";
    for (std::size_t i = 0; i < refused.size(); ++i) text += (i ? "; " : "") + refused[i];
    return text;
}

std::string NothingToSendLine(const std::string& view) {
    return view + ": nothing to send: no changes since the last read or send.";
}

std::string UnsentText(const std::string& view, int count, bool offline) {
    const std::string kind = offline ? "unsaved" : "unsent";
    // Zero gets its own wording: count 0 with offline set gives "Extensions: no unsaved changes".
    return view + ": " + (count == 0 ? "no " + kind + " changes" : CountText(count, kind + " change", kind + " changes"));
}

std::string ToggleCaption(const std::string& caption, int count) {
    return count > 0 ? caption + " (" + std::to_string(count) + ")" : caption;
}

}  // namespace pbx
