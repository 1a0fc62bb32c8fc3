/*
 * Puts a field's limit and accepted characters into words, and words a note on what an input lost.
 * LimitText and FilterNote build their text from a TFieldLimit; StoredTextNote compares two texts,
 * decides which kind of loss it was and leaves the wording to FilterNote. Nothing here enforces a
 * limit.
 */
#include "editors/field_limits.h"

#include "tables/codepage_check.h"
#include "views/count_text.h"

namespace pbx {

std::string LimitText(const TFieldLimit& limit) {
    std::string text = limit.Caption + ": ";
    if (limit.MaxChars > 0) text += "up to " + CountText(static_cast<long long>(limit.MaxChars), "character", "characters") + "; ";
    return text + limit.Accepts + ".";
}

std::string FilterNote(const TFieldLimit& limit, std::size_t dropped, std::size_t cut) {
    std::string note;
    if (dropped > 0)
        note += CountText(static_cast<long long>(dropped), "character", "characters") + " not allowed in " + limit.What +
                (dropped == 1 ? " was" : " were") + " left out.";
    // The joining space is added only when the first sentence was written.
    if (cut > 0)
        note += std::string(note.empty() ? "" : " ") + CountText(static_cast<long long>(cut), "character", "characters") +
                " beyond the " + std::to_string(limit.MaxChars) + " " + limit.What + " holds " + (cut == 1 ? "was" : "were") + " cut.";
    return note;
}

std::string StoredTextNote(const TFieldLimit& limit, const std::string& given, const std::string& stored) {
    const std::size_t g = Utf8Characters(given), s = Utf8Characters(stored);
    // A text that changed without getting shorter gives no note.
    if (given == stored || g <= s) return {};
    // With a limit of 23, 25 characters given and the first 23 stored, 2 were cut; had only 22
    // been stored, 3 would count as not allowed.
    const bool cutOnly = limit.MaxChars > 0 && s == limit.MaxChars && given.compare(0, stored.size(), stored) == 0;
    return cutOnly ? FilterNote(limit, 0, g - s) : FilterNote(limit, g - s, 0);
}

namespace field_limits {

// The 0 keeps the "up to" part out of LimitText.
TFieldLimit ExtensionNumber() { return {"Extension", "an extension number", 0, "digits 0-9 that fit the numbering plan"}; }
TFieldLimit ExtensionName() { return {"Name", "a name", 23, "any characters of the PBX's code page"}; }
TFieldLimit SpeedDialName() { return {"Name", "a name", 23, "any characters of the PBX's code page"}; }
TFieldLimit SpeedDialNumber() { return {"Number", "a dial number", 32, "digits 0-9 and * # T P F [ ] (upper case)"}; }
TFieldLimit KeyLabel() { return {"Label", "a label", 15, "any characters of the PBX's code page"}; }
TFieldLimit KeyParameter() {
    return {"Parameter", "a parameter", 32, "a number, or a dial string of 0-9 * # [ ] T P F"};
}

}  // namespace field_limits

}  // namespace pbx
