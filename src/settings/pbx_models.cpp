/*
 * Turns a model name or a one-digit index into a model index, with PbxModelNames setting the range
 * for both.
 */
#include "settings/pbx_models.h"

#include <cctype>

namespace pbx {

std::optional<int> FindPbxModel(std::string_view text) {
    // Seven names let 0 to 6 through; "7" goes on to the names and matches none.
    if (text.size() == 1 && text[0] >= '0' && text[0] < static_cast<char>('0' + PbxModelNames.size()))
        return text[0] - '0';
    for (std::size_t i = 0; i < PbxModelNames.size(); ++i) {
        const auto& name = PbxModelNames[i];
        if (name.size() != text.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(name[k])) == std::toupper(static_cast<unsigned char>(text[k]));
        if (same) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace pbx
