#include "views/speed_dial_rows.h"

namespace pbx {

bool IsDialCharacter(char c) {
    return (c >= '0' && c <= '9') || c == 'T' || c == 'P' || c == '[' || c == ']' || c == 'F' || c == '#' || c == '*';
}

std::string KeepDialCharacters(std::string_view text) {
    std::string kept;
    for (char c : text)
        if (IsDialCharacter(c)) kept.push_back(c);
    return kept;
}

TSpeedDialRowsEditor::TSpeedDialRowsEditor(TSpeedDialDSlist& rows) : TRowsEditor(rows, {"#", "Name", "Number"}) {}

std::string TSpeedDialRowsEditor::Normalize(size_t col, std::string text) const {
    if (col == TSpeedDialDSlist::colName) return LimitToField(text, SpeedDialNameChars);
    if (col == TSpeedDialDSlist::colDial) return LimitToField(KeepDialCharacters(text), SpeedDialNumberChars);
    return text;
}

}  // namespace pbx
