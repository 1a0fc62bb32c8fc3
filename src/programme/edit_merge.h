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

    // Records that keep the user's edit without a question, and records the
    // PBX changed where the user had not (they simply take the PBX's value).
    int KeptMine() const { return MineOnly; }
    int TookPbx() const { return PbxOnly; }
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
    int MineOnly = 0;
    int PbxOnly = 0;

public:
    ~TEditMerge();
    TEditMerge(TEditMerge&&) noexcept;
    TEditMerge& operator=(TEditMerge&&) noexcept;
};

}  // namespace pbx
