#include "programme/edit_merge.h"

#include <stdexcept>

namespace pbx {

struct TEditMerge::TPiece {};

TEditMerge::TEditMerge(TUnsentEdits edits, TTableRegistry&) : Edits(std::move(edits)) {}
TEditMerge::~TEditMerge() = default;
TEditMerge::TEditMerge(TEditMerge&&) noexcept = default;
TEditMerge& TEditMerge::operator=(TEditMerge&&) noexcept = default;

void TEditMerge::Choose(std::size_t conflict, TMergeChoice choice) { ConflictList.at(conflict).Choice = choice; }

void TEditMerge::ChooseAll(TMergeChoice choice) {
    for (auto& c : ConflictList) c.Choice = choice;
}

bool TEditMerge::AllChosen() const {
    for (const auto& c : ConflictList)
        if (c.Choice == TMergeChoice::Undecided) return false;
    return true;
}

std::vector<std::string> TEditMerge::Apply(TTableRegistry&) const { throw std::logic_error("not built yet"); }

}  // namespace pbx
