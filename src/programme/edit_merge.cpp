/*
 * Merges saved edits into freshly read tables by comparing three states: the base, the user's
 * bytes and the PBX's bytes. The constructor makes all comparisons once and turns them into
 * pieces, each either settled for the user or tied to an entry in the conflict list. It also
 * counts the changes and words the conflicts. The caller then sets choices, and Apply writes the
 * settled pieces and those chosen as the user's into working copies. Pieces and conflicts are
 * linked by index, so the conflict list must keep its order.
 */
#include "programme/edit_merge.h"

#include <algorithm>
#include <stdexcept>

#include "programme/programme_tables.h"
#include "programme/shown_record.h"
#include "tables/pbx_data_base.h"

namespace pbx {

// One decision: bytes [Offset, Offset + Mine.size()) of a table block take
// the user's bytes, at once (Conflict -1) or when the conflict is chosen "mine".
struct TEditMerge::TPiece {
    std::string Table;
    int Block = 0;
    std::size_t Offset = 0;
    ByteString Mine;
    // Index into ConflictList, or -1 for a piece that needs no choice.
    int Conflict = -1;
};

namespace {

const TProgrammeTable* FindTable(const std::vector<TProgrammeTable>& tables, const std::string& name) {
    for (const TProgrammeTable& t : tables)
        if (t.Name == name) return &t;
    return nullptr;
}

// A programme to show the user's side of conflicts: the PBX's tables now with
// the conflicting records of the user in them.
TProgrammeFile ProgrammeOf(const TTableRegistry& now, int model) {
    // Holds its own copy of the blocks, so the user's bytes can be written into it without
    // touching the registry.
    TProgrammeFile file;
    file.Model = model;
    StoreTables(ProgrammeTables(now, model), file);
    return file;
}

}  // namespace

TEditMerge::TEditMerge(TUnsentEdits edits, TTableRegistry& now) : Edits(std::move(edits)) {
    const int model = Edits.Pbx.Model;
    const auto tables = ProgrammeTables(now, model);
    std::vector<TBytePatch> pbxParts;  // the PBX's changes the user left alone: its base bytes
    for (const TTableEdits& te : Edits.Tables) {
        const TProgrammeTable* table = FindTable(tables, te.Table);
        // A missing table ends the construction with an exception, so the code further down may
        // use the found table without checking again.
        if (table == nullptr || table->Table == nullptr)
            throw std::invalid_argument("the tables read hold no table \"" + te.Table + "\"");
        for (const TBlockEdits& be : te.Blocks) {
            const auto index = static_cast<std::size_t>(be.Index);
            // This reads Blocks, what the PBX holds, and not the working copy. A block that is not
            // there counts as empty and so fails the size check unless the base was empty too.
            const ByteString theirs = index < table->Table->Blocks.size() ? table->Table->Blocks[index] : ByteString();
            // Edits are located by record number, which means nothing reliable once the block's
            // size has changed. The whole block is then refused with a message, and the other
            // blocks go on.
            if (theirs.size() != be.BaseSize || be.RecordSize < 1) {
                RefusedList.push_back(te.Table + ": the PBX's block " + BlockIdText(be.Id) + " is now " +
                                      std::to_string(theirs.size()) + " bytes where it was " +
                                      std::to_string(be.BaseSize) + "; " + std::to_string(be.Records.size()) +
                                      (be.Records.size() == 1 ? " edited record is" : " edited records are") +
                                      " not put back");
                continue;
            }
            const int grain = MergeGrain(te.Table, be.Index);
            for (const TRecordEdit& edit : be.Records) {
                // Byte offset of the record: record 3 of 32-byte records starts at 96.
                const std::size_t at = static_cast<std::size_t>(edit.Record) * static_cast<std::size_t>(be.RecordSize);
                const ByteString pbxNow = theirs.substr(at, static_cast<std::size_t>(be.RecordSize));
                // From here on both sides have equal length, so the parts cut from them below line
                // up.
                if (pbxNow.size() != edit.Mine.size()) continue;
                if (pbxNow == edit.Mine) continue;  // the PBX holds the edit already
                // The hash tells whether the PBX still holds the base even when the base bytes
                // themselves were not kept.
                if (StableRecordHash(pbxNow) == edit.BaseHash) {
                    // Only the user changed it (or a failed write left it unsure and the PBX kept the old value).
                    Pieces.push_back({te.Table, be.Index, at, edit.Mine, -1});
                    continue;
                }
                // Both changed: decide per part where the parts are smaller than the record.
                const std::size_t part = grain > 0 ? static_cast<std::size_t>(grain) : edit.Mine.size();
                // With a grain of 8, the part at p = 8 of a record at 96 becomes a piece at offset
                // 104. With a grain of 0 the loop runs once, for the whole record.
                for (std::size_t p = 0; p < edit.Mine.size(); p += part) {
                    const ByteString mine = edit.Mine.substr(p, part);
                    const ByteString pbx = pbxNow.substr(p, part);
                    if (mine == pbx) continue;
                    // Base bytes of another length cannot be compared part by part. Every
                    // differing part then becomes a conflict, as nobody can tell which side
                    // changed it.
                    const bool baseKnown = edit.Base.size() == edit.Mine.size();
                    const ByteString base = baseKnown ? edit.Base.substr(p, part) : ByteString();
                    if (baseKnown && mine == base) {
                        // The user left this part alone: the PBX's value stays.
                        pbxParts.push_back({te.Table, be.Index, at + p, base});
                        continue;
                    }
                    // Only the user changed this part, so it is settled although another part of
                    // the same record may be a conflict.
                    if (baseKnown && pbx == base) {
                        Pieces.push_back({te.Table, be.Index, at + p, mine, -1});
                        continue;
                    }
                    // Both changed this part, or the base is gone and they differ.
                    Pieces.push_back({te.Table, be.Index, at + p, mine, static_cast<int>(ConflictList.size())});
                    // Appended after the piece, which took the list's size as its index: with two
                    // conflicts listed, the piece holds 2 and this entry becomes element 2. The
                    // empty texts are filled in further down.
                    ConflictList.push_back({te.Table, "", "", "", "", TMergeChoice::Undecided});
                }
            }
        }
    }
    // The counts in the views' units.
    std::vector<TBytePatch> all, mineOnly, both;
    // Each group is counted in a trial of its own, so the parts need not add up to the whole: a
    // row with one settled piece and one conflict counts in both groups, but once in All.
    for (const TPiece& piece : Pieces) {
        const TBytePatch patch{piece.Table, piece.Block, piece.Offset, piece.Mine};
        all.push_back(patch);
        (piece.Conflict < 0 ? mineOnly : both).push_back(patch);
    }
    All = CountChanges(now, model, all);
    MineOnly = CountChanges(now, model, mineOnly);
    Both = CountChanges(now, model, both);
    // These pieces hold base bytes, which differ from the PBX's. Trying them out therefore counts
    // what the PBX changed, though they are never applied.
    PbxOnly = CountChanges(now, model, pbxParts);
    // Without conflicts there is nothing to word, and the copy of the programme is not built.
    if (ConflictList.empty()) return;
    // The conflicts in the user's terms: the PBX's tables as they are, and a
    // copy with the user's side of every conflict in it.
    TProgrammeFile mineFile = ProgrammeOf(now, model);
    // All conflicts go into the copy before any is shown, since the text of one record may depend
    // on another.
    for (const TPiece& piece : Pieces) {
        if (piece.Conflict < 0) continue;
        const TProgrammeTable* table = FindTable(tables, piece.Table);
        // A piece names its block by index, the programme file by id; the table's block list links
        // the two.
        for (const TTableBlock& b : table->Blocks)
            if (b.Index == piece.Block) mineFile.Blocks[b.Id].replace(piece.Offset, piece.Mine.size(), piece.Mine);
    }
    // Opens the copy as a registry of its own, so ShowRecord can word both sides in the same way.
    TOfflineProgramme mineSide(std::move(mineFile), "the edits");
    for (const TPiece& piece : Pieces) {
        if (piece.Conflict < 0) continue;
        const TShownRecord pbx = ShowRecord(now, piece.Table, piece.Block, piece.Offset);
        const TShownRecord mine = ShowRecord(mineSide.Registry(), piece.Table, piece.Block, piece.Offset);
        TMergeConflict& c = ConflictList[static_cast<std::size_t>(piece.Conflict)];
        c.What = mine.What;
        // Only fields that differ are listed, in matching order. If name and COS differ, Field is
        // "name, COS", Mine "Sales, 3" and Pbx "Desk, 1".
        for (std::size_t f = 0; f < pbx.Fields.size() && f < mine.Fields.size(); ++f) {
            if (pbx.Fields[f].second == mine.Fields[f].second) continue;
            // Worked out before Field grows, so the first differing field gets no comma in front.
            // Field is tested as well because the first value may be empty text.
            const std::string sep = c.Field.empty() && c.Mine.empty() ? "" : ", ";
            c.Field += (c.Field.empty() ? "" : ", ") + pbx.Fields[f].first;
            c.Mine += sep + mine.Fields[f].second;
            c.Pbx += sep + pbx.Fields[f].second;
        }
        if (c.Mine.empty() && c.Pbx.empty()) {
            // The records differ in bytes no column shows.
            c.Mine = "(differs in bytes no column shows)";
            c.Pbx = "(as the PBX holds it)";
        }
    }
}

// Defined here, where TPiece is complete; the vector of pieces cannot be destroyed or moved from
// the header's forward declaration.
TEditMerge::~TEditMerge() = default;
TEditMerge::TEditMerge(TEditMerge&&) noexcept = default;
TEditMerge& TEditMerge::operator=(TEditMerge&&) noexcept = default;

// An index outside the list throws std::out_of_range.
void TEditMerge::Choose(std::size_t conflict, TMergeChoice choice) { ConflictList.at(conflict).Choice = choice; }

// Overwrites choices made one by one before, and Undecided clears them all.
void TEditMerge::ChooseAll(TMergeChoice choice) {
    for (auto& c : ConflictList) c.Choice = choice;
}

// Also true when there are no conflicts, so a caller need not test for that first.
bool TEditMerge::AllChosen() const {
    return std::none_of(ConflictList.begin(), ConflictList.end(),
                        [](const TMergeConflict& c) { return c.Choice == TMergeChoice::Undecided; });
}

std::vector<std::string> TEditMerge::Apply(TTableRegistry& now) const {
    const auto tables = ProgrammeTables(now, Edits.Pbx.Model);
    std::vector<std::string> changed;
    for (const TPiece& piece : Pieces) {
        // Pieces with -1 pass at once. A conflict passes only if chosen as Mine, so both Pbx and
        // Undecided leave the PBX's bytes alone.
        if (piece.Conflict >= 0 && ConflictList[static_cast<std::size_t>(piece.Conflict)].Choice != TMergeChoice::Mine)
            continue;
        const TProgrammeTable* table = FindTable(tables, piece.Table);
        if (table == nullptr || table->Table == nullptr) continue;
        TPbxBaseData& t = *table->Table;
        // An edit already open is continued, and its other changes stay.
        if (!t.Editing) t.BeginEdit();
        ByteString& block = t.BlockToChange(piece.Block);
        // The registry given here may differ from the one compared, so the range is checked again;
        // a write past the end would lengthen the block.
        if (piece.Offset + piece.Mine.size() > block.size()) continue;
        block.replace(piece.Offset, piece.Mine.size(), piece.Mine);
        // Several pieces may fall in one table; its name is returned once, in the order of the
        // first write.
        if (std::find(changed.begin(), changed.end(), piece.Table) == changed.end()) changed.push_back(piece.Table);
    }
    return changed;
}

std::string MergeIntroText(const TEditMerge& merge) {
    // The verb follows the sum over all views: one record alone takes "was", one record and one
    // key take "were".
    const TChangeCounts& both = merge.ConflictChanges();
    return "While the program was away from the PBX, " + ChangeCountsText(both, "") + " you changed " +
           (TotalOf(both) == 1 ? "was" : "were") +
           " changed on the PBX too. Choose for each which to keep: yours (\"mine\") or the PBX's.\n"
           "Put back without a question: " + ChangeCountsText(merge.MineChanges(), "") + ".\n" +
           "Changed only on the PBX inside the records you edited, keeping the PBX's value: " +
           ChangeCountsText(merge.PbxChanges(), "") + ".\n" +
           "What you did not edit is as the PBX holds it now.";
}

}  // namespace pbx
