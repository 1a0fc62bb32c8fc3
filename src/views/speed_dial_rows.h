#pragma once
// The speed-dial view's rules for its rows: names fit their field and the
// PBX's code page; numbers hold what the PBX dials, and a character that
// would change the number ('+', a letter) is refused, never left out: only
// the separators of a written number (blanks, '-', '.', '/', brackets) go.
// Typed, pasted and loaded texts follow the same rules.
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
// The number without the separators of its written form ("044 123-45" ->
// "04412345"); every other character stays, for the check to judge.
std::string DropDialSeparators(std::string_view text);

class TSpeedDialRowsEditor : public TRowsEditor {
public:
    explicit TSpeedDialRowsEditor(TSpeedDialDSlist& rows);

    static TSortKind SortKind(size_t col) {
        return col == TSpeedDialDSlist::colNumber ? TSortKind::Number : TSortKind::TextEmptyLast;
    }

    std::string Normalize(size_t col, std::string text) const override;
    // Names: every character in the PBX's code page, no control character,
    // no blank at the ends; numbers: dial characters only ("+" refused with
    // the advice to write the international prefix).
    bool Check(size_t row, size_t col, const std::string& text, std::string& why) const override;
};

}  // namespace pbx
