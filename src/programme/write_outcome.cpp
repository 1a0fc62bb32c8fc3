/*
 * Sends a table to the PBX and works out, record by record, what the PBX holds afterwards, then
 * puts that into words. WriteTable settles the clear cases itself; after a failure it judges by
 * acknowledgements if no request was left partly written, and otherwise reads the table back. Both
 * ways start from ChangedUnits, which compares what was sent with the bytes or image saved before
 * the write, so that state has to be taken before sending. The per-record results decide the
 * table's state, OutcomeText phrases it, and OverallState sums up several tables.
 */
#include "programme/write_outcome.h"

#include <algorithm>
#include <memory>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "link/Pipe_abstract.h"
#include "programme/programme_tables.h"
#include "programme/record_names.h"
#include "protocol/CommKXTDA.h"
#include "tables/pbx_data_base.h"
#include "views/progress_tracker.h"

namespace pbx {

namespace {

// A piece of a table the outcome speaks of: a record in the units the table's
// writes address, or a single key record of the keys table.
struct TUnit {
    int Block = 0;
    std::size_t Offset = 0;
    std::size_t Size = 0;
    int Record = 0;  // the write's record the unit lies in
    std::string What;
};

// A start at or past the end gives an empty view, where substr could throw, and a record that runs
// over the end comes back short. The view borrows from the block.
std::string_view Bytes(const ByteString& block, std::size_t offset, std::size_t size) {
    if (offset >= block.size()) return {};
    return std::string_view(block).substr(offset, size);
}

// The image's own record hash: what the PBX was last seen to hold compares with it.
uint64_t HashOf(std::string_view bytes) { return StableRecordHash(bytes); }

// The records the write changed: those that differ from what the PBX held
// (its bytes when given, else the image's hashes; every record of a block
// without a known image). The keys are taken key by key where the bytes held
// are known, so that a message can name "extension 101 key 1".
std::vector<TUnit> ChangedUnits(const TPbxBaseData& table, const std::vector<TPbxImage>& image,
                                const std::vector<ByteString>& held) {
    std::vector<TUnit> units;
    const bool keys = dynamic_cast<const TFlexButtons*>(&table) != nullptr;
    const TTableRegistry none;
    const TTableRegistry& tables = table.Registry != nullptr ? *table.Registry : none;
    for (std::size_t b = 0; b < table.Blocks.size(); ++b) {
        const ByteString& sent = table.Blocks[b];
        if (sent.empty()) continue;
        // At least 1, because the size is a divisor below.
        const int size = std::max(1, table.BlockRecordSize(static_cast<int>(b)));
        // Held bytes are used only when the block kept its length; otherwise the same offset could
        // belong to another record.
        const bool haveHeld = b < held.size() && held[b].size() == sent.size();
        // The image serves when no bytes are held, and only if it fits the block at this record
        // size, which lets the record number index its hashes.
        const TPbxImage* before = b < image.size() && image[b].Fits(sent, size) ? &image[b] : nullptr;
        // Rounds down, so bytes after the last whole record form no unit.
        const int records = static_cast<int>(sent.size() / static_cast<std::size_t>(size));
        for (int r = 0; r < records; ++r) {
            const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(size);
            const std::string_view now = Bytes(sent, at, static_cast<std::size_t>(size));
            bool changed;
            // Real bytes decide first, then hashes. A record marked unsure counts as changed even
            // when its hash matches, since an earlier failed write may have altered it.
            if (haveHeld) changed = now != Bytes(held[b], at, static_cast<std::size_t>(size));
            else if (before != nullptr) changed = before->Unsure[static_cast<std::size_t>(r)] || before->Hashes[static_cast<std::size_t>(r)] != HashOf(now);
            else changed = true;
            if (!changed) continue;
            // One changed key would otherwise report its whole slot. With 576-byte slots and
            // 16-byte keys, the third key of slot 2 sits at 1152 + 32 and is unit 74 of the block.
            // The unit keeps the slot number in Record, because requests address whole slots.
            if (keys && haveHeld) {
                const std::size_t unit = TFlexButtons::RecSize;
                for (std::size_t k = 0; k + unit <= static_cast<std::size_t>(size); k += unit)
                    if (Bytes(sent, at + k, unit) != Bytes(held[b], at + k, unit))
                        units.push_back({static_cast<int>(b), at + k, unit, r,
                                         KeyRecordName(tables, static_cast<int>(b), static_cast<int>((at + k) / unit))});
                continue;
            }
            units.push_back({static_cast<int>(b), at, static_cast<std::size_t>(size), r, RecordName(table, static_cast<int>(b), r)});
        }
    }
    return units;
}

// Any mixture, and any record that holds neither value, gives Partly. An empty list meets the
// first test, 0 == 0, and gives Stored.
TTableState StateOf(const std::vector<TRecordHeld>& records) {
    const auto count = [&records](THolds h) {
        return std::count_if(records.begin(), records.end(), [h](const TRecordHeld& r) { return r.Holds == h; });
    };
    const auto all = static_cast<std::ptrdiff_t>(records.size());
    if (count(THolds::New) == all) return TTableState::Stored;
    if (count(THolds::Old) == all) return TTableState::NotStored;
    return TTableState::Partly;
}

// No byte of the failed request went (or the user stopped before it began):
// the records of acknowledged requests hold the new values, the others the old.
void ByAcknowledgements(const TPbxBaseData& table, TTableOutcome& out, const std::vector<TUnit>& units) {
    // A request covers a record if it sent the whole block or if the record lies in its range:
    // First 4 with Count 3 covers 4, 5 and 6. Requests without an acknowledgement prove nothing
    // and are passed over.
    const auto acknowledged = [&table](const TUnit& u) {
        for (const TSentRequest& q : table.LastWrite.Requests)
            if (q.Acknowledged && q.Block == u.Block && (q.Whole || (u.Record >= q.First && u.Record < q.First + q.Count)))
                return true;
        return false;
    };
    out.Records.clear();
    for (const TUnit& u : units) out.Records.push_back({u.What, acknowledged(u) ? THolds::New : THolds::Old});
    out.State = StateOf(out.Records);
    const bool anyAcknowledged =
        std::any_of(table.LastWrite.Requests.begin(), table.LastWrite.Requests.end(), [](const TSentRequest& q) { return q.Acknowledged; });
    // A stop before the first acknowledgement is reported as not sent instead of not stored.
    if (out.State == TTableState::NotStored && out.Cancelled && !anyAcknowledged) out.State = TTableState::NotSent;
}

}  // namespace

namespace {
// A counter instead of a flag, so that nested pauses work: stopping is possible again only when
// the last one ends.
int gPauses = 0;  // the program's one thread talks to the PBX
}  // namespace

TStopAtRequests::TPause::TPause() { ++gPauses; }
TStopAtRequests::TPause::~TPause() { --gPauses; }

// Puts a check in front of the transfer hook for the life of this object. The earlier hook is kept
// both to be called after the check and to be restored. Without a stop function the hook stays as
// it was.
TStopAtRequests::TStopAtRequests(TKXTDAcomm& comm, std::function<bool()> stop) : Comm(comm), Previous(comm.OnTransferStart) {
    if (!stop) return;
    Comm.OnTransferStart = [previous = Previous, stop = std::move(stop)](TKXTDAcomm& sender, const ByteString& command,
                                                                         int total) {
        // Throwing at the start of a transfer ends the write between two requests, never in the
        // middle of one. During a pause stop() is not even asked.
        if (gPauses == 0 && stop()) throw ECancelled();
        if (previous) previous(sender, command, total);
    };
}

// Puts back the hook found at construction, so nested objects have to end in reverse order of
// creation; otherwise an outdated hook would come back.
TStopAtRequests::~TStopAtRequests() { Comm.OnTransferStart = Previous; }

// Returns false when nothing could be learned, leaving the outcome's records and state and the
// table's image untouched. On true, the records, the state and the image all reflect what was
// read.
bool ReadBackAfterWrite(TPbxBaseData& table, TTableOutcome& out, const std::vector<TPbxImage>& imageBefore,
                        const std::vector<ByteString>& heldBefore, TProgressTracker* tracker) {
    TPipe* link = table.Comm.Link();
    if (link == nullptr || !link->Connected()) return false;
    // A table of the same class reads what the PBX holds; the table itself
    // keeps what was sent (a view's edits, the next send).
    std::unique_ptr<TPbxBaseData> check = table.ClassType().Create(table.Comm, table.Registry);
    // The second table starts with the same blocks, and the counts are adopted from them before it
    // reads.
    check->Blocks = table.Blocks;
    AdoptCounts(*check);
    // Holds off the user's stop check until the function returns; a stop already requested would
    // otherwise end the reading at its first request.
    const TStopAtRequests::TPause reading;
    if (tracker != nullptr) tracker->AddStep("Read back " + out.Table + "..", 1, piBusy);
    bool read = false;
    try {
        read = check->ReadFromPBX();
    } catch (const std::exception&) {
        read = false;  // ECancelled or a damaged reply: nothing learned
    }
    // The step is finished here only if it is still the last line and still busy, so a line that
    // was already closed is not finished twice.
    if (tracker != nullptr && !tracker->Lines().empty() && tracker->Lines().back().Image == piBusy) tracker->FinishStep(read);
    if (!read) return false;
    const std::vector<TUnit> units = ChangedUnits(table, imageBefore, heldBefore);
    out.Records.clear();
    for (const TUnit& u : units) {
        const std::string_view now = Bytes(check->Blocks.at(static_cast<std::size_t>(u.Block)), u.Offset, u.Size);
        const ByteString& sentBlock = table.Blocks[static_cast<std::size_t>(u.Block)];
        THolds holds = THolds::Other;
        // The size test matters: two views cut short at the same place could be equal without the
        // record having been read whole.
        if (now == Bytes(sentBlock, u.Offset, u.Size) && now.size() == u.Size) {
            // The old value is looked for only after the new one did not match. Where neither
            // fits, the record stays at Other.
            holds = THolds::New;
        } else if (static_cast<std::size_t>(u.Block) < heldBefore.size() && !heldBefore[static_cast<std::size_t>(u.Block)].empty()) {
            if (now == Bytes(heldBefore[static_cast<std::size_t>(u.Block)], u.Offset, u.Size)) holds = THolds::Old;
        } else if (static_cast<std::size_t>(u.Block) < imageBefore.size()) {
            const TPbxImage& before = imageBefore[static_cast<std::size_t>(u.Block)];
            const std::size_t r = static_cast<std::size_t>(u.Record);
            // Only whole records get here: single keys are made only when held bytes exist, and
            // those take the branch above. The hash of a record can therefore be compared with the
            // unit's bytes.
            if (before.Known && r < before.Hashes.size() && now.size() == u.Size && before.Hashes[r] == HashOf(now))
                holds = THolds::Old;
        }
        out.Records.push_back({u.What, holds});
    }
    out.ReadBack = true;
    out.State = StateOf(out.Records);
    // What was read is what the PBX holds: the next send compares with it.
    table.PbxImage.resize(table.Blocks.size());
    for (std::size_t b = 0; b < table.Blocks.size() && b < check->Blocks.size(); ++b)
        table.PbxImage[b] = TPbxImage::Of(check->Blocks[b], table.BlockRecordSize(static_cast<int>(b)), false);
    return true;
}

TTableOutcome WriteTable(TPbxBaseData& table, const std::string& name, const std::vector<ByteString>& heldBefore,
                         TProgressTracker* tracker) {
    TTableOutcome out;
    out.Table = name;
    // A copy, because the comparison after a failure needs the image as it stood before the write.
    const std::vector<TPbxImage> imageBefore = table.PbxImage;
    TKXTDAcomm& comm = table.Comm;
    // Cleared so that an entry found after the write belongs to this write and not to an earlier
    // table.
    comm.PartlyWritten.clear();
    bool ok = false;
    try {
        ok = table.WriteToPBX();
    } catch (const ECancelled&) {
        out.Cancelled = true;
    }
    // The window's Cancel stops the write the same way, between two requests.
    if (!ok && comm.Cancelled()) out.Cancelled = true;
    const TWriteResult& written = table.LastWrite;
    if (ok) {
        out.State = TTableState::Stored;
        out.Acknowledged = true;
        return out;
    }
    // Cancelling is ruled out first, so a stopped write keeps the user's stop as its reason.
    if (!out.Cancelled && !written.Refusal.empty()) {
        // The table would not be sent as it is: nothing left the PC.
        out.State = TTableState::NotSent;
        out.Why = written.Refusal;
        return out;
    }
    out.Why = out.Cancelled ? "stopped by the user" : comm.LastError;
    // rfind with position 0 tests only the start of the text, so the phrase further inside a
    // message does not count as a refusal.
    out.Refused = !out.Cancelled && comm.LastError.rfind("the PBX refused", 0) == 0;
    const std::vector<TUnit> units = ChangedUnits(table, imageBefore, heldBefore);
    if (comm.PartlyWritten.empty()) {
        // The failed request carried no data, or none began.
        ByAcknowledgements(table, out, units);
        return out;
    }
    // Some data went out without a clear answer, so acknowledgements no longer settle what is
    // stored; only reading it back can.
    if (ReadBackAfterWrite(table, out, imageBefore, heldBefore, tracker)) return out;
    out.State = TTableState::Unknown;
    out.Records.clear();
    // Without a reading, each changed record is listed as Other, which OutcomeText names as
    // changed for the unknown state.
    for (const TUnit& u : units) out.Records.push_back({u.What, THolds::Other});
    return out;
}

std::string NamedList(const std::vector<std::string>& names) {
    constexpr std::size_t kNamed = 5;
    std::string text;
    // Six names are written out in full, while seven become five "and 2 more", so the text never
    // ends in "and 1 more".
    const std::size_t shown = names.size() > kNamed + 1 ? kNamed : names.size();
    for (std::size_t i = 0; i < shown; ++i) {
        // The last name is joined by "and" only if the list is complete; a shortened list gets its
        // "and" from the count below.
        if (i > 0) text += i + 1 == shown && shown == names.size() ? " and " : ", ";
        text += names[i];
    }
    if (shown < names.size()) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

namespace {

std::string Named(const std::vector<const TRecordHeld*>& records) {
    std::vector<std::string> names;
    for (const TRecordHeld* r : records) names.push_back(r->What);
    return NamedList(names);
}

// The pointers lead into o.Records, so the outcome has to outlive the list and stay unchanged.
std::vector<const TRecordHeld*> Holding(const TTableOutcome& o, THolds h) {
    std::vector<const TRecordHeld*> list;
    for (const TRecordHeld& r : o.Records)
        if (r.Holds == h) list.push_back(&r);
    return list;
}

}  // namespace

// A stop by the user comes before a refusal, and a refusal before the general case, which adds the
// reason in brackets if there is one.
std::string WriteTrouble(const TTableOutcome& o) {
    const std::string why = o.Why.empty() ? "" : " (" + o.Why + ")";
    if (o.Cancelled) return "stopped by the user between two requests";
    if (o.Refused) return o.Why;  // "the PBX refused the write of block 43080100 ..."
    return "the PBX did not acknowledge the write" + why;
}

namespace {

// Groups the records by what they hold and leaves out empty groups, for example "the new extension
// 101; the old extension 102".
std::string HoldsText(const TTableOutcome& o) {
    std::string text;
    const auto add = [&](THolds h, const char* which) {
        const auto list = Holding(o, h);
        if (list.empty()) return;
        if (!text.empty()) text += "; ";
        text += std::string(which) + Named(list);
    };
    add(THolds::New, "the new ");
    add(THolds::Old, "the old ");
    add(THolds::Other, "neither the old nor the new value of ");
    return text;
}

}  // namespace

// The wording depends on the evidence as well as the state: the same state reads differently when
// it came from a read-back than when it came from acknowledgements. `howToCheck` is used only for
// the unknown state and is placed before the final full stop.
std::string OutcomeText(const TTableOutcome& o, const std::string& howToCheck) {
    const std::string& t = o.Table;
    switch (o.State) {
        case TTableState::NotSent:
            return t + ": not sent" + (o.Why.empty() ? "" : " (" + o.Why + ")") + "; the PBX holds what it held.";
        case TTableState::Stored:
            if (o.Acknowledged) return t + ": stored.";
            return t + ": stored: " + WriteTrouble(o) + ", but read back it holds " + HoldsText(o) + ".";
        case TTableState::NotStored:
            if (o.ReadBack) return t + ": not stored: " + WriteTrouble(o) + "; read back, it holds " + HoldsText(o) + ".";
            // Reached without a read-back, where the state rests on the acknowledgements alone.
            return t + ": not stored: " + WriteTrouble(o) + " before any of its data went; the PBX holds what it held.";
        case TTableState::Partly:
            if (o.ReadBack) return t + ": partly stored: " + WriteTrouble(o) + "; read back, it holds " + HoldsText(o) + ".";
            return t + ": partly stored: " + WriteTrouble(o) + "; as acknowledged, the PBX holds " + HoldsText(o) + ".";
        case TTableState::Unknown: {
            const auto list = Holding(o, THolds::Other);
            return t + ": what the PBX holds is unknown: " + WriteTrouble(o) +
                   " and it could not be read back" + (list.empty() ? "" : " (changed: " + Named(list) + ")") + "; " +
                   howToCheck + ".";
        }
    }
    return t;
}

// One unknown table outweighs all the others. Otherwise a stored table beside one not stored gives
// Partly, as does a single partly stored table. An empty list gives AllStored, because `all`
// starts true.
TSendState OverallState(const std::vector<TTableOutcome>& outcomes) {
    bool any = false, all = true, unknown = false;
    for (const TTableOutcome& o : outcomes) {
        unknown = unknown || o.State == TTableState::Unknown;
        any = any || o.State == TTableState::Stored || o.State == TTableState::Partly;
        all = all && o.State == TTableState::Stored;
    }
    if (unknown) return TSendState::Unknown;
    if (all) return TSendState::AllStored;
    return any ? TSendState::Partly : TSendState::NothingStored;
}

}  // namespace pbx
