// The character and length rules of the text editors (see editor_filters.h).
#include "editors/editor_filters.h"

#include <algorithm>

#include "tables/ansi_codepage.h"
#include "tables/codepage_check.h"

namespace pbx {

namespace {

// Codes from 0x80 up count as printable here.
bool IsControlChar(char32_t c) { return c < 0x20 || c == 0x7F; }

// The lead byte takes the top bits and each further byte six more: U+00E9 becomes 0xC3 (0xC0 | 3)
// and 0xA9 (0x80 | 0x29).
std::string ToUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

bool IsDialSeparator(char32_t c) {
    return c == U' ' || c == U'-' || c == U'.' || c == U'/' || c == U'(' || c == U')';
}

std::string DialCharacterProblem(char32_t c) {
    if (kDialCharacters.find(c) != std::u32string_view::npos || IsDialSeparator(c) || IsControlChar(c)) return {};
    if (c == U'+') return "the PBX dials digits, * and #; write the international prefix";
    return "the PBX dials digits, * and #, with T, P, F, [ and ] (upper case); '" + ToUtf8(std::u32string(1, c)) +
           "' is none of them";
}

std::string DialNumberProblem(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // A sequence broken off at the end of the text is shortened to what is there, so the reads
        // below stay inside it.
        len = std::min(len, utf8.size() - i);
        char32_t c = len == 1 ? lead : lead & (0x7F >> (len + 1));
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // DialCharacterProblem gives no reason for a control character because the edit filter
        // drops those itself; a finished number passes through no such step, so they are caught
        // here first.
        if (IsControlChar(c)) return "it holds a control character, which no PBX dials";
        if (const std::string why = DialCharacterProblem(c); !why.empty())
            return "'" + std::string(utf8.substr(i, len)) + "': " + why;
        i += len;
    }
    return {};
}

std::string NameCharacterProblem(char32_t c) {
    // Giving no reason lets TEditFilter::Apply drop a pasted line break, where a reason would turn
    // back the whole paste.
    if (IsControlChar(c)) return {};
    return CodePageTextProblem(ToUtf8(std::u32string(1, c)));
}

// Measured after conversion, so a character of two bytes in UTF-8 need not count as two.
std::size_t CodePageLength(std::u32string_view text) { return Utf8ToAnsi(ToUtf8(text)).size(); }

bool IsEditingControlChar(char32_t c) { return c == 3 || c == 8 || c == 22 || c == 24; }

TEditFilter TEditFilter::AnyText(std::size_t maxLength) {
    TEditFilter f;
    f.MaxLength_ = maxLength;
    return f;
}

TEditFilter TEditFilter::Number(std::u32string_view allowed, bool allowDecimal, char32_t decimalSeparator,
                                std::size_t maxLength) {
    TEditFilter f;
    f.Kind_ = TKind::Number;
    f.Allowed_ = allowed.empty() ? std::u32string(kDecimalDigits) : std::u32string(allowed);
    f.AllowDecimal_ = allowDecimal;
    f.DecimalSeparator_ = decimalSeparator;
    f.MaxLength_ = maxLength;
    return f;
}

// Returns a changed copy and leaves this filter as it was, so calls can be chained:
// AnyText(20).MeasuredBy(CodePageLength).Refusing(NameCharacterProblem).
TEditFilter TEditFilter::MeasuredBy(TLengthOf lengthOf) const {
    TEditFilter f = *this;
    f.LengthOf_ = std::move(lengthOf);
    return f;
}

TEditFilter TEditFilter::Refusing(TRefusal why) const {
    TEditFilter f = *this;
    f.Refusal_ = std::move(why);
    return f;
}

// A limit of 0 means none, and LengthOf_ is not asked then. The whole grown text is measured, as
// LengthOf_ may count something other than characters.
bool TEditFilter::FitsWith(std::u32string_view grown) const {
    if (MaxLength_ == 0) return true;
    return (LengthOf_ ? LengthOf_(grown) : grown.size()) <= MaxLength_;
}

TEditFilter TEditFilter::IpAddress() {
    TEditFilter f;
    f.Kind_ = TKind::IpAddress;
    f.Allowed_ = std::u32string(kDecimalDigits);
    f.MaxLength_ = 15;  // "255.255.255.255"
    return f;
}

// The rules for one printable character; the length limit is checked by the callers.
bool TEditFilter::TakesPrintable(std::u32string_view text, std::size_t pos, char32_t c) const {
    switch (Kind_) {
        case TKind::AnyText:
            return true;
        case TKind::Number:
            // The allowed set is asked first, so a separator that is also in the set is not held
            // to the rule below.
            if (Allowed_.find(c) != std::u32string::npos) return true;
            // One separator, after at least one character: "1.5", never ".5" or "1.5.2".
            return AllowDecimal_ && c == DecimalSeparator_ && pos > 0 &&
                   text.find(DecimalSeparator_) == std::u32string_view::npos;
        case TKind::IpAddress:
            if (Allowed_.find(c) != std::u32string::npos) return true;
            // Dots are counted over the whole text, wherever the caret stands. Only the typing is
            // limited, not the value of a group: "999.1" is accepted.
            return c == U'.' && pos > 0 && std::count(text.begin(), text.end(), U'.') < 3;
    }
    return false;
}

bool TEditFilter::Accepts(std::u32string_view text, std::size_t pos, char32_t c) const {
    // The editing keys pass before the length is looked at; otherwise Backspace would stop working
    // in a full field.
    if (IsEditingControlChar(c)) return true;
    if (IsControlChar(c)) return false;
    if (Refusal_ && !Refusal_(c).empty()) return false;
    // A position beyond the text counts as its end; the insertion below would otherwise start
    // outside the string.
    pos = std::min(pos, text.size());
    if (!TakesPrintable(text, pos, c)) return false;
    std::u32string grown(text);
    grown.insert(grown.begin() + static_cast<std::ptrdiff_t>(pos), c);
    return FitsWith(grown);
}

std::u32string TEditFilter::Apply(std::u32string_view before, std::u32string_view after, std::size_t* cursor) const {
    TOutcome outcome;
    return Apply(before, after, cursor, outcome);
}

// Works out the edit from the two texts alone: their common start and end frame it, and what lies
// between them in `after` was inserted and is replayed character by character. With digits only,
// "12" changed to "1a32" has prefix 1, suffix 1 and "a3" inserted; 'a' is dropped and '3' kept,
// giving "132" with the caret at 2.
std::u32string TEditFilter::Apply(std::u32string_view before, std::u32string_view after, std::size_t* cursor,
                                  TOutcome& outcome) const {
    // The edit replaced before[prefix, before.size() - suffix) by after[prefix, after.size() - suffix).
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    // The suffix may not run into the prefix, or repeated characters would be counted twice. From
    // "11" to "111" the prefix takes both old characters, the suffix stays 0 and one "1" counts as
    // inserted.
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::u32string_view inserted = after.substr(prefix, after.size() - prefix - suffix);

    std::u32string text(before.substr(0, prefix));
    const std::u32string_view tail = before.substr(before.size() - suffix);
    // The replaced part is already gone here, so a deletion stands even if nothing inserted is
    // kept, and the room it freed counts towards the limit.
    std::u32string state = text + std::u32string(tail);  // what the edit holds while typing
    std::size_t pos = prefix;
    outcome = {};
    // The whole insertion is searched for a refusal before any of it is taken, so a paste is never
    // left half done. Control characters are passed over, as the next loop drops them.
    for (const char32_t c : inserted) {
        if (!Refusal_ || IsControlChar(c)) continue;
        if (const std::string why = Refusal_(c); !why.empty()) {
            // Taken without the character the text would mean something else.
            outcome.Refused = "'" + ToUtf8(std::u32string(1, c)) + "' refused: " + why;
            // The old text comes back whole, including a selection the edit had replaced, with the
            // caret where the edit began.
            if (cursor != nullptr) *cursor = prefix;
            return std::u32string(before);
        }
    }
    // Each character is judged against the text as accepted so far: pasting "1.2.3" into an empty
    // decimal field drops the second dot and gives "1.23".
    for (std::size_t i = 0; i < inserted.size(); ++i) {
        const char32_t c = inserted[i];
        if (IsControlChar(c) || !TakesPrintable(state, pos, c)) {
            // A pasted line break or tab is no character of a cell either.
            ++outcome.Dropped;
            continue;
        }
        std::u32string grown = state;
        grown.insert(grown.begin() + static_cast<std::ptrdiff_t>(pos), c);
        // The count includes this character and all after it: if the fourth of five does not fit,
        // i is 3 and Cut is 2.
        if (!FitsWith(grown)) {
            // The limit cuts the rest.
            outcome.Cut = inserted.size() - i;
            break;
        }
        state = std::move(grown);
        ++pos;
    }
    if (cursor != nullptr) *cursor = pos;
    return state;
}

}  // namespace pbx
