#include "views/speed_dial_rows.h"

#include "editors/editor_filters.h"

namespace pbx {

bool IsDialCharacter(char c) {
    // The same set the number editor takes while the user types.
    return kDialCharacters.find(static_cast<unsigned char>(c)) != std::u32string_view::npos;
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
