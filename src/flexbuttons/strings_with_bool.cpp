/*
 * Keeps texts and flags in two parallel vectors sized once by the constructor, so one index
 * reaches both; a negative index becomes a huge unsigned value that at() rejects.
 */
#include "flexbuttons/strings_with_bool.h"

#include <algorithm>

namespace pbx {

// Flags can take its size from Texts because Texts is declared first.
TStringBoolList::TStringBoolList(int count)
    : Texts(static_cast<std::size_t>(std::max(count, 0))), Flags(Texts.size(), true) {}

void TStringBoolList::Reset(bool flag) {
    for (auto& t : Texts) t.clear();
    std::fill(Flags.begin(), Flags.end(), flag);
}

bool TStringBoolList::AllTrue() const { return std::all_of(Flags.begin(), Flags.end(), [](bool f) { return f; }); }

const std::string& TStringBoolList::GetText(int i) const { return Texts.at(static_cast<std::size_t>(i)); }

void TStringBoolList::SetText(int i, const std::string& text) { Texts.at(static_cast<std::size_t>(i)) = text; }

bool TStringBoolList::GetFlag(int i) const { return Flags.at(static_cast<std::size_t>(i)); }

void TStringBoolList::SetFlag(int i, bool flag) { Flags.at(static_cast<std::size_t>(i)) = flag; }

}  // namespace pbx
