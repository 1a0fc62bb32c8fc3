#pragma once
// The PBX models the tool knows, in the order of their index (`PbxModel`).
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pbx {

inline constexpr std::array<std::string_view, 7> PbxModelNames = {
    "KX-TDA30", "KX-TDA100/200", "KX-TDA100D", "KX-TDA600", "KX-TDE100/200", "KX-TDE600", "KX-NCP500/1000",
};

// The model index for a model name (exact, case-insensitive) or its decimal
// index 0..6; nothing when the text names no model.
std::optional<int> FindPbxModel(std::string_view text);

}  // namespace pbx
