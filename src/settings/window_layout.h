#pragma once
// Where the main window was and how its views were laid out (column widths,
// splitter positions), kept in section "Window" of the settings file: a
// section of its own, so the "Connect" section keeps its keys, and a file
// without it simply opens the window as on a first start.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pbx {

class TIniFile;

inline constexpr const char* WindowSection = "Window";

struct TWindowLayout {
    struct TGeometry {
        int X = 0, Y = 0, Width = 0, Height = 0;
    };
    std::optional<TGeometry> Geometry;
    bool Maximized = false;
    // Sizes by the name of what they belong to: a grid's column widths
    // ("ExtensionVTR"), a splitter's parts ("FlexBtnsFrame.Splitter1").
    std::map<std::string, std::vector<int>> Sizes;

    // Reads the section; values that are no usable sizes are left out (the
    // window then keeps its own), so a damaged file never breaks the start.
    void Load(const TIniFile& file);
    // Writes the section; the file's other sections stay as they are.
    void Save(TIniFile& file) const;
};

// "40,70,200" as numbers; nothing when a part is no number from 0 to 10000 or
// there are more than 64 parts.
std::optional<std::vector<int>> ParseSizeList(const std::string& text);

}  // namespace pbx
