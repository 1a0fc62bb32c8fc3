#pragma once
// Putting unsent edits back on top of what the PBX holds now, record by
// record, against what it held when the edits were made:
//   - a record only the user changed keeps the user's edit ("mine");
//   - a record only the PBX changed meanwhile keeps the PBX's value;
//   - a record both changed to different values is a conflict, listed in the
//     user's terms; the caller chooses per conflict or for all.
// Nothing is merged into another PBX: the caller compares identities first
// (TPbxIdentity::DifferenceFrom) and keeps the edits as a file instead.
#include <string>
#include <vector>

#include "programme/change_count.h"
#include "programme/unsent_edits.h"
#include "tables/table_registry.h"

namespace pbx {

enum class TMergeChoice { Undecided, Mine, Pbx };

struct TMergeConflict {
    std::string Table;  // "Extensions", "Speed dials", "Flex buttons", ...
    std::string What;   // "extension 101", "speed dial 12", "extension 102 key 3"
    std::string Field;  // "name", "number", "COS", "label", "" for the whole record
    std::string Mine;   // the user's value, as the views show it
    std::string Pbx;    // the PBX's value now
    TMergeChoice Choice = TMergeChoice::Undecided;
};

class TEditMerge {
public:
    // Compares the edits with the tables just read (`now`, the registry after
    // a read of all tables of the same PBX). Throws std::invalid_argument when
    // `now` lacks a table the edits name.
    TEditMerge(TUnsentEdits edits, TTableRegistry& now);

    const std::vector<TMergeConflict>& Conflicts() const { return ConflictList; }
    void Choose(std::size_t conflict, TMergeChoice choice);
    void ChooseAll(TMergeChoice choice);
    bool AllChosen() const;

    // The changes counted as the views count them (a row of the extensions
    // or speed-dial view, a key of the keys view; ChangeCountsText words them):
    //   AllChanges: what the edits change in the tables now, were all kept
    //     (what the offer of kept edits says, and the toggles count after);
    //   MineChanges: the user's, put back without a question;
    //   ConflictChanges: changed by both, each asked;
    //   PbxChanges: changed only on the PBX inside the records the user
    //     edited (the other keys of a key slot): they keep the PBX's value.
    //     Records the user did not edit are not compared (the edits hold
    //     nothing of them): they are as the PBX holds them now.
    const TChangeCounts& AllChanges() const { return All; }
    const TChangeCounts& MineChanges() const { return MineOnly; }
    const TChangeCounts& ConflictChanges() const { return Both; }
    const TChangeCounts& PbxChanges() const { return PbxOnly; }
    int KeptMine() const { return TotalOf(MineOnly); }
    int TookPbx() const { return TotalOf(PbxOnly); }
    // Edits that cannot be put back at all, with why ("Flex buttons: the
    // PBX's block C4030101 is now 12288 bytes where it was 24576; 3 edited
    // records are not put back"). They stay in the edits given.
    const std::vector<std::string>& Refused() const { return RefusedList; }

    // Puts the result into `now` as the tables' working copies: every table
    // with a record to put back is set editing (BeginEdit when it is not) and
    // gets the chosen records; Blocks stay what the PBX holds. Undecided
    // conflicts take the PBX's value. Returns the names of the tables changed.
    std::vector<std::string> Apply(TTableRegistry& now) const;

private:
    struct TPiece;  // one merge decision: a record (or a key inside a slot)
    TUnsentEdits Edits;
    std::vector<TPiece> Pieces;
    std::vector<TMergeConflict> ConflictList;
    std::vector<std::string> RefusedList;
    TChangeCounts All, MineOnly, Both, PbxOnly;

public:
    ~TEditMerge();
    TEditMerge(TEditMerge&&) noexcept;
    TEditMerge& operator=(TEditMerge&&) noexcept;
};

// The merge dialog's opening words, in the units of AllChanges: "While the
// program was away from the PBX, 1 record of Extensions you changed was
// changed on the PBX too. ..."
std::string MergeIntroText(const TEditMerge& merge);

}  // namespace pbx
