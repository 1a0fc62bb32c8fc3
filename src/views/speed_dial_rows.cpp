/*
 * Cleans and checks the texts of speed-dial rows. Normalize shortens or strips what it may, and
 * Check then puts the reason for a refusal into why, where an empty text means accepted.
 */
#include "views/speed_dial_rows.h"

#include "editors/editor_filters.h"
#include "views/name_check.h"

namespace pbx {

bool IsDialCharacter(char c) {
    // The same set the number editor takes while the user types.
    return kDialCharacters.find(static_cast<unsigned char>(c)) != std::u32string_view::npos;
}

std::string DropDialSeparators(std::string_view text) {
    std::string kept;
    for (char c : text)
        if (!IsDialSeparator(static_cast<unsigned char>(c))) kept.push_back(c);
    return kept;
}

TSpeedDialRowsEditor::TSpeedDialRowsEditor(TSpeedDialDSlist& rows) : TRowsEditor(rows, {"#", "Name", "Number"}) {}

std::string TSpeedDialRowsEditor::Normalize(size_t col, std::string text) const {
    if (col == TSpeedDialDSlist::colName) return NameForField(text, SpeedDialNameChars);
    // Separators go before the limit is applied, so they use up none of the 32 characters.
    if (col == TSpeedDialDSlist::colDial) return LimitToField(DropDialSeparators(text), SpeedDialNumberChars);
    return text;
}

// Other columns leave why untouched, so it must come in empty.
bool TSpeedDialRowsEditor::Check(size_t, size_t col, const std::string& text, std::string& why) const {
    if (col == TSpeedDialDSlist::colName) why = NameTextProblem(text);
    if (col == TSpeedDialDSlist::colDial) why = DialNumberProblem(text);
    return why.empty();
}

}  // namespace pbx
