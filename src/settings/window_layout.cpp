/*
 * Converts the window layout to and from comma lists in the settings file. Load starts from an
 * empty layout and takes over only entries that pass their limits; Save writes them back in the
 * same form, so both must agree on key names and number order.
 */
#include "settings/window_layout.h"

#include "settings/ini_file.h"

namespace pbx {

namespace {

// Upper limits for values read from the file, so a damaged entry cannot ask for absurd sizes or a
// huge list.
constexpr int MaxSize = 10000;
constexpr std::size_t MaxParts = 64;
const char* const GeometryKey = "Geometry";
const char* const MaximizedKey = "Maximized";
const char* const SizesPrefix = "Sizes.";

// The counterpart of ParseIntList: 40, 70 and 200 become "40,70,200", and an empty list becomes
// empty text.
std::string SizeListText(const std::vector<int>& sizes) {
    std::string text;
    for (std::size_t i = 0; i < sizes.size(); ++i) text += (i ? "," : "") + std::to_string(sizes[i]);
    return text;
}

}  // namespace

namespace {

// The whole numbers of a comma list within -limit..limit; nothing when a part
// is none or there are more than MaxParts.
std::optional<std::vector<int>> ParseIntList(const std::string& text, int low) {
    std::vector<int> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::optional<int> value =
            ParseInteger(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // The count is tested before the value is added, so 64 parts pass and the 65th refuses the
        // whole list.
        if (!value || *value < low || *value > MaxSize || values.size() == MaxParts) return std::nullopt;
        values.push_back(*value);
        if (comma == std::string::npos) return values;
        start = comma + 1;
    }
}

}  // namespace

std::optional<std::vector<int>> ParseSizeList(const std::string& text) { return ParseIntList(text, 0); }

void TWindowLayout::Load(const TIniFile& file) {
    *this = {};
    if (auto text = file.Read(WindowSection, GeometryKey)) {
        // The place may be left of or above the first screen (a second one there).
        const auto parts = ParseIntList(*text, -MaxSize);
        // All four numbers must be usable or none is taken. "-1280,0,800,600" passes;
        // "0,0,199,600" does not, being narrower than 200.
        if (parts && parts->size() == 4 && (*parts)[2] >= 200 && (*parts)[3] >= 150)
            Geometry = TGeometry{(*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]};
    }
    // Only the number 1 means maximized; other values and unreadable text count as no.
    if (auto text = file.Read(WindowSection, MaximizedKey)) Maximized = ParseInteger(*text).value_or(0) == 1;
    const std::string prefix = SizesPrefix;
    for (const std::string& key : file.Keys(WindowSection)) {
        // Picks keys that have a name after the prefix: "Sizes.ExtensionVTR" is stored under
        // "ExtensionVTR", while a bare "Sizes." is skipped.
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
        if (auto sizes = ParseSizeList(file.ReadString(WindowSection, key, "")))
            Sizes[key.substr(prefix.size())] = std::move(*sizes);
    }
}

void TWindowLayout::Save(TIniFile& file) const {
    // Without a geometry the key is not written, so one already in the file stays.
    if (Geometry)
        file.WriteString(WindowSection, GeometryKey,
                         SizeListText({Geometry->X, Geometry->Y, Geometry->Width, Geometry->Height}));
    file.WriteInteger(WindowSection, MaximizedKey, Maximized ? 1 : 0);
    for (const auto& [name, sizes] : Sizes) file.WriteString(WindowSection, SizesPrefix + name, SizeListText(sizes));
}

}  // namespace pbx
