/*
 * Turns the read state of each table entry into one sentence. A single pass sorts the entries into
 * the names read, the first failure with its reason and a count of the rest; the parts that apply
 * are then joined with semicolons.
 */
#include "app/read_again_text.h"

#include <vector>

namespace pbx {

namespace {

// "A", "A and B", "A, B and C".
std::string NameList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With three names, i = 1 puts ", " before the second and i = 2, the last, puts " and "
        // before the third.
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

std::string ReadAgainText(const TRAlist& list) {
    std::vector<std::string> read;
    std::string failed;
    int notRead = 0;
    for (const auto& entry : list.Entries()) {
        const TTableReadState& state = entry->ReadState;
        const std::string name = list.TableName(entry->Table());
        if (state.State == TReadState::Read) {
            read.push_back(name);
        } else if (state.State == TReadState::Failed && failed.empty()) {
            // A stop by the user is a failed state with Cancelled set, and its Reason is left out.
            failed = state.Cancelled ? name + " was stopped by the user"
                                     : name + " failed" + (state.Reason.empty() ? "" : " (" + state.Reason + ")");
        } else {
            // Only the first failure is named, so a later failed table is counted here too.
            ++notRead;
        }
    }
    if (failed.empty() && notRead == 0) return "Every table was read again from the PBX.";
    std::string text = "Read again: ";
    if (read.empty())
        text += "no table was read";
    else
        text += NameList(read) + (read.size() == 1 ? " was read" : " were read");
    if (!failed.empty()) text += "; " + failed;
    if (notRead > 0)
        text += "; " + std::to_string(notRead) + (notRead == 1 ? " table was not read" : " tables were not read");
    return text + ".";
}

}  // namespace pbx
