/*
 * Finds the records that differ from what the PBX was last known to hold, and merges two such
 * sets. CollectUnsentEdits passes each table's working blocks to CollectEdits, which hashes them
 * record by record against the hashes in the table's PbxImage; CollectTableEdits does the same for
 * blocks handed in by the caller. Each edit carries its base hash, and the base bytes only when
 * they can be proved to match it. UniteEdits combines sets by table name, block index and record
 * index, with the first set winning.
 */
#include "programme/unsent_edits.h"

#include <algorithm>
#include <string_view>

#include "programme/programme_tables.h"
#include "protocol/CommKXTDA.h"
#include "tables/pbx_data_base.h"

namespace pbx {

TPbxIdentity TPbxIdentity::Of(const TKXTDAcomm& comm, const std::string& place) {
    return {comm.PbxModel, place, comm.PbxTypeReply, comm.FirmwareText};
}

// Returns the first difference found, so a different model hides a different firmware. Place is
// left out: the same PBX reached over another link still counts as the same.
std::string TPbxIdentity::DifferenceFrom(const TPbxIdentity& first) const {
    if (Model != first.Model) return "it is set up as another PBX model";
    if (PbxTypeReply != first.PbxTypeReply) return "its PBX type reply differs";
    if (FirmwareText != first.FirmwareText)
        return "its firmware is \"" + FirmwareText + "\" where it was \"" + first.FirmwareText + "\"";
    return {};
}

// Blocks without records do not count, so a table can have entries in Blocks and still be empty.
bool TTableEdits::Empty() const {
    for (const TBlockEdits& b : Blocks)
        if (!b.Records.empty()) return false;
    return true;
}

bool TUnsentEdits::Empty() const { return RecordCount() == 0; }

int TUnsentEdits::RecordCount() const {
    int n = 0;
    for (const TTableEdits& t : Tables)
        for (const TBlockEdits& b : t.Blocks) n += static_cast<int>(b.Records.size());
    return n;
}

// The pointer leads into Tables, so adding or removing tables can leave it dangling. It is null
// when no table has the name.
const TTableEdits* TUnsentEdits::Find(const std::string& table) const {
    for (const TTableEdits& t : Tables)
        if (t.Table == table) return &t;
    return nullptr;
}

namespace {

// Gives an empty view past the end and a shorter one for a cut-off last record, so callers compare
// sizes before trusting it. The view points into `block`, which has to stay alive and unchanged
// meanwhile.
std::string_view RecordOf(const ByteString& block, int record, int size) {
    const std::size_t at = static_cast<std::size_t>(record) * static_cast<std::size_t>(size);
    if (at >= block.size()) return {};
    return std::string_view(block).substr(at, static_cast<std::size_t>(size));
}

}  // namespace

namespace {

// The edits of one table whose working block i is mine(i).
template <class TMine>
TTableEdits CollectEdits(const TPbxBaseData& table, const std::string& name, int model, std::size_t mineCount,
                         const TMine& mine) {
    TTableEdits edits{name, {}};
    if (table.Registry == nullptr) return edits;
    // The programme's table list supplies the block ids, which the table object is not asked for;
    // entries of other tables are skipped.
    for (const TProgrammeTable& t : ProgrammeTables(*table.Registry, model)) {
        if (t.Table != &table) continue;
        for (const TTableBlock& tb : t.Blocks) {
            const auto index = static_cast<std::size_t>(tb.Index);
            // A block needs both an image and working bytes. This check also keeps mine() from
            // being called with an index it does not have.
            if (index >= table.PbxImage.size() || index >= mineCount) continue;
            const TPbxImage& image = table.PbxImage[index];
            // No image: what the PBX holds is not known, so no edit can be told apart.
            if (!image.Known || image.RecordSize < 1) continue;
            const ByteString& now = mine(tb.Index);
            const ByteString& held = index < table.Blocks.size() ? table.Blocks[index] : ByteString();
            TBlockEdits block{tb.Index, tb.Id, image.RecordSize, image.Size, {}};
            for (std::size_t r = 0; r < image.Hashes.size(); ++r) {
                const int record = static_cast<int>(r);
                const std::string_view edited = RecordOf(now, record, image.RecordSize);
                if (edited.size() != static_cast<std::size_t>(image.RecordSize)) break;  // mine is shorter
                // The hash of the image is compared, not the bytes in Blocks, because after a send
                // Blocks may already hold the edit and would show no difference.
                if (StableRecordHash(edited) == image.Hashes[r]) continue;
                TRecordEdit edit{record, image.Hashes[r], image.Unsure[r], {}, ByteString(edited)};
                // The table still holds the PBX's bytes of this record unless a
                // send put the edit into Blocks: then only the hash is known.
                const std::string_view base = RecordOf(held, record, image.RecordSize);
                // The bytes count as the base only if they hash to what the image recorded. After
                // a send that put the edit into Blocks the hash differs, so Base stays empty and
                // BaseHash alone describes the old value.
                if (!image.Unsure[r] && base.size() == edited.size() && StableRecordHash(base) == image.Hashes[r])
                    edit.Base = ByteString(base);
                block.Records.push_back(std::move(edit));
            }
            if (!block.Records.empty()) edits.Blocks.push_back(std::move(block));
        }
    }
    return edits;
}

}  // namespace

TTableEdits CollectTableEdits(const TPbxBaseData& table, const std::string& name, int model,
                              const std::vector<ByteString>& mine) {
    return CollectEdits(table, name, model, mine.size(),
                        [&mine](int index) -> const ByteString& { return mine[static_cast<std::size_t>(index)]; });
}

TUnsentEdits CollectUnsentEdits(const TTableRegistry& registry, const TPbxIdentity& pbx) {
    TUnsentEdits edits{pbx, {}};
    for (const TProgrammeTable& t : ProgrammeTables(registry, pbx.Model)) {
        if (t.Table == nullptr) continue;
        // The working blocks as they stand, without copying them.
        const TPbxBaseData& source = *t.Table;
        // The count has to follow the blocks GetBlock hands out: the edit copy while the table is
        // being edited, the stored blocks otherwise.
        const std::size_t count = source.Editing ? source.EditCopy.size() : source.Blocks.size();
        TTableEdits table = CollectEdits(source, t.Name, pbx.Model, count,
                                         [&source](int index) -> const ByteString& { return source.GetBlock(index); });
        if (!table.Empty()) edits.Tables.push_back(std::move(table));
    }
    return edits;
}

// If first holds record 3 and second holds records 1 and 3 of the same block, the result has 1
// from second and 3 from first.
TUnsentEdits UniteEdits(const TUnsentEdits& first, const TUnsentEdits& second) {
    TUnsentEdits united = first;
    if (united.Pbx.Model < 0) united.Pbx = second.Pbx;
    for (const TTableEdits& table : second.Tables) {
        auto into = std::find_if(united.Tables.begin(), united.Tables.end(),
                                 [&table](const TTableEdits& t) { return t.Table == table.Table; });
        if (into == united.Tables.end()) {
            united.Tables.push_back(table);
            continue;
        }
        for (const TBlockEdits& block : table.Blocks) {
            auto at = std::find_if(into->Blocks.begin(), into->Blocks.end(),
                                   [&block](const TBlockEdits& b) { return b.Index == block.Index; });
            if (at == into->Blocks.end()) {
                into->Blocks.push_back(block);
                continue;
            }
            // A record index means the same bytes only when both blocks have the same id, record
            // size and base size.
            if (at->Id != block.Id || at->RecordSize != block.RecordSize || at->BaseSize != block.BaseSize) continue;
            for (const TRecordEdit& edit : block.Records) {
                const bool held = std::any_of(at->Records.begin(), at->Records.end(),
                                              [&edit](const TRecordEdit& r) { return r.Record == edit.Record; });
                if (!held) at->Records.push_back(edit);
            }
            // Added records land at the end, so sorting brings back ascending order.
            std::sort(at->Records.begin(), at->Records.end(),
                      [](const TRecordEdit& a, const TRecordEdit& b) { return a.Record < b.Record; });
        }
        // Blocks are put in index order as well; tables keep first's order, with new ones from
        // second after them.
        std::sort(into->Blocks.begin(), into->Blocks.end(),
                  [](const TBlockEdits& a, const TBlockEdits& b) { return a.Index < b.Index; });
    }
    return united;
}

}  // namespace pbx
