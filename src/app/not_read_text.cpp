/*
 * Writes one line for each table MissingFor names, in that order, adding the reason in brackets
 * only when the read state has one.
 */
#include "app/not_read_text.h"

namespace pbx {

std::string NotReadText(const TRAlist& list, TViewKind view) {
    std::string text;
    for (const TPbxBaseData* table : list.MissingFor(view)) {
        const TTableReadState& state = list.ReadStateOf(table);
        std::string line = list.TableName(table) + ": not read";
        if (!state.Reason.empty()) line += " (" + state.Reason + ")";
        text += (text.empty() ? "" : "\r") + line;
    }
    return text;
}

}  // namespace pbx
