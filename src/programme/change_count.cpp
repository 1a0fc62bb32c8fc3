/*
 * Counts what a set of byte patches would change, by trying them out on the tables' working
 * copies. CountChanges saves the editing state, writes the patches, notes the records whose bytes
 * differ, and compares the changed keys before and after. Leaving the inner scope restores the
 * tables, and the counts are then put in view order. TotalOf and ChangeCountsText turn the
 * resulting list into a sum and a phrase.
 */
#include "programme/change_count.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "flexbuttons/key_changes.h"
#include "programme/programme_tables.h"
#include "tables/held_blocks.h"
#include "tables/pbx_data_base.h"

namespace pbx {

namespace {

const char* const KeysView = "Flex buttons";
const char* const DialStrings = "Dial strings";

// The working copies of the tables, put back when the count is done.
class TTrialEdit {
public:
    // Must be built before the first BeginEdit or write, as it copies the state it finds. Tables
    // without data are passed over.
    explicit TTrialEdit(const std::vector<TProgrammeTable>& tables) {
        for (const TProgrammeTable& t : tables)
            if (t.Table != nullptr) Saved.push_back({t.Table, t.Table->Editing, t.Table->EditCopy});
    }
    // Runs on an exception too, so a count that breaks off leaves no trial bytes behind. The table
    // objects must outlive this one, which holds plain pointers to them.
    ~TTrialEdit() {
        for (TSaved& s : Saved) {
            s.Table->Editing = s.Editing;
            s.Table->EditCopy = std::move(s.Copy);
        }
    }
    TTrialEdit(const TTrialEdit&) = delete;
    TTrialEdit& operator=(const TTrialEdit&) = delete;

private:
    struct TSaved {
        TPbxBaseData* Table;
        bool Editing;
        std::vector<std::optional<ByteString>> Copy;
    };
    std::vector<TSaved> Saved;
};

}  // namespace

TChangeCounts CountChanges(TTableRegistry& now, int model, const std::vector<TBytePatch>& patches) {
    const std::vector<TProgrammeTable> tables = ProgrammeTables(now, model);
    // Per table the records changed: (block, record); the extensions view
    // shows an extension's records of both blocks as one row.
    std::map<std::string, std::set<std::pair<int, std::size_t>>> records;
    std::size_t keys = 0;
    {
        TTrialEdit trial(tables);
        // Taken before any patch: keys the user had already changed are in this set and are not
        // counted again below.
        const TKeySet keysBefore = ChangedKeys(now);
        for (const TBytePatch& p : patches) {
            const auto table = std::find_if(tables.begin(), tables.end(),
                                            [&p](const TProgrammeTable& t) { return t.Name == p.Table; });
            if (table == tables.end() || table->Table == nullptr) continue;
            TPbxBaseData& t = *table->Table;
            // A table already being edited keeps its working copy, so patches are compared with
            // the user's present bytes.
            if (!t.Editing) t.BeginEdit();
            ByteString* block = ChangeableBlock(t, p.Block);
            // A patch that would run past the block's end is dropped whole; replace would
            // otherwise lengthen the block and shift nothing into its proper place.
            if (block == nullptr || p.Offset + p.Bytes.size() > block->size()) continue;
            // At least 1, because the size is a divisor below.
            const int size = std::max(1, t.BlockRecordSize(p.Block));
            // Folding both blocks to 0 lets the set merge them: record 5 changed in block 0 and in
            // block 1 is the single entry (0, 5).
            const int rowBlock = p.Table == "Extensions" ? 0 : p.Block;
            // Goes byte by byte because a patch may cross records: with 32-byte records, 8
            // differing bytes at offset 60 touch records 1 (60 to 63) and 2 (64 to 67). The
            // comparison must come before the replace, which makes both sides equal.
            for (std::size_t i = 0; i < p.Bytes.size(); ++i)
                if ((*block)[p.Offset + i] != p.Bytes[i])
                    records[p.Table].insert({rowBlock, (p.Offset + i) / static_cast<std::size_t>(size)});
            block->replace(p.Offset, p.Bytes.size(), p.Bytes);
        }
        const TKeySet keysAfter = ChangedKeys(now);
        // Counts keys that are newly changed; one that the patches set back is not subtracted.
        for (const auto& key : keysAfter) keys += keysBefore.count(key) == 0 ? 1 : 0;
    }
    TChangeCounts counts;
    const auto add = [&counts](const std::string& view, std::size_t n, bool inKeys) {
        if (n > 0) counts.push_back({view, static_cast<int>(n), inKeys});
    };
    add("Extensions", records["Extensions"].size(), false);
    add("Speed dials", records["Speed dials"].size(), false);
    add(KeysView, keys, true);
    // A dial string no key uses shows in no view: it is counted by itself.
    if (keys == 0) add(DialStrings, records[DialStrings].size(), false);
    // The remaining tables follow in the order of ProgrammeTables. The four names are skipped
    // because they were dealt with above; the flex button table is represented by its keys, not
    // its records.
    for (const TProgrammeTable& t : tables)
        if (t.Name != "Extensions" && t.Name != "Speed dials" && t.Name != KeysView && t.Name != DialStrings)
            add(t.Name, records[t.Name].size(), false);
    return counts;
}

int TotalOf(const TChangeCounts& counts) {
    int total = 0;
    for (const TChangeCount& c : counts) total += c.Count;
    return total;
}

std::string ChangeCountsText(const TChangeCounts& counts, const std::string& adjective) {
    if (counts.empty()) return "nothing";
    std::string text;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const TChangeCount& c = counts[i];
        // The last entry is joined by "and", earlier ones by commas: three entries read "A, B and
        // C", two read "A and B".
        if (i > 0) text += i + 1 == counts.size() ? " and " : ", ";
        const std::string noun = c.Keys ? (c.Count == 1 ? "key" : "keys") : (c.Count == 1 ? "record" : "records");
        text += std::to_string(c.Count) + " " + (adjective.empty() ? "" : adjective + " ") + noun + " of " + c.View;
    }
    return text;
}

}  // namespace pbx
