/*
 * Words the result of a send as one status line. Two outcomes go to the shared line builders; the
 * partial and the unknown one are put together here, with the failure text in brackets.
 */
#include "flexbuttons/keys_send_line.h"

#include "views/count_text.h"
#include "views/send_line.h"

namespace pbx {

namespace {
const char* const View = "Flex buttons";
}

std::string KeysSendLine(TSendState state, int storedKeys, const std::string& table, const std::string& failure,
                         const std::string& time) {
    std::string said = failure;
    // The text is followed by a full stop outside the brackets, so "No answer." becomes " (No
    // answer)". One stop is dropped, and an empty text gives no brackets.
    if (!said.empty() && said.back() == '.') said.pop_back();
    const std::string why = said.empty() ? "" : " (" + said + ")";
    const std::string keys = CountText(storedKeys, "changed key", "changed keys");
    switch (state) {
    case TSendState::AllStored:
        return SentLine(View, storedKeys > 0 ? TSentParts{keys} : TSentParts{}, time);
    case TSendState::NothingStored: return NotSentLine(View, table, failure, time);
    case TSendState::Partly:
        return std::string(View) + ": partly sent at " + time + ": " + (storedKeys > 0 ? keys : "no key") +
               " stored, the others not" + why + ". The edits not stored are kept: send again when the PBX answers.";
    case TSendState::Unknown:
        return std::string(View) + ": outcome unknown after the send at " + time + why +
               ". Your edits are kept as unsent until the PBX is known to hold them.";
    }
    return {};
}

}  // namespace pbx
