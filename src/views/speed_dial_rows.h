#pragma once
// The speed-dial view's rules for its rows: names fit their field, numbers
// keep only the characters a PBX dials, whether typed, pasted or imported.
#include <string>
#include <string_view>

#include "views/frame_SpeedDial.h"
#include "views/row_editor.h"
#include "views/sort_cycle.h"

namespace pbx {

// Room of a speed-dial name and number in their records, in characters.
inline constexpr size_t SpeedDialNameChars = 23;
inline constexpr size_t SpeedDialNumberChars = 32;

// The characters a speed-dial number may hold: 0-9 T P [ ] F # *.
bool IsDialCharacter(char c);
// The text with every other character dropped ("12a" -> "12", "12p3" -> "123").
std::string KeepDialCharacters(std::string_view text);

class TSpeedDialRowsEditor : public TRowsEditor {
public:
    explicit TSpeedDialRowsEditor(TSpeedDialDSlist& rows);

    static TSortKind SortKind(size_t col) {
        return col == TSpeedDialDSlist::colNumber ? TSortKind::Number : TSortKind::TextEmptyLast;
    }

    std::string Normalize(size_t col, std::string text) const override;
};

}  // namespace pbx
