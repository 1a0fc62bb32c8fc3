/*
 * Keeps a table's data in three layers: Blocks is what the table holds, EditCopy lays changed
 * blocks over it during an edit, and PbxImage records what the PBX is known to have. A read fills
 * Blocks through the derived class and renews the image in AfterRead. A write compares Blocks with
 * the image in SendChanged and never looks at EditCopy, so edits must be committed before they can
 * be sent. PlanWrite runs the same derived write with Planning set, which makes SendChanged and
 * RefuseWrite fill a plan instead of sending.
 */
#include "tables/pbx_data_base.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "protocol/CommKXTDA.h"
#include "tables/record_transfers.h"

namespace pbx {

TPbxBaseData::TPbxBaseData(TKXTDAcomm& comm, TTableRegistry* registry) : Comm(comm), Registry(registry) {
    // One empty block from the start lets GetBlock(0) work before the first read, while the base
    // IsValid still says false.
    EnsureBlockCount(1);
}

TPbxBaseData::~TPbxBaseData() = default;

bool TPbxBaseData::IsValid() const {
    if (Blocks.empty()) return false;
    for (const ByteString& b : Blocks)
        if (b.empty()) return false;
    return true;
}

static void CheckIndex(size_t count, int index, const char* what) {
    if (index < 0 || static_cast<size_t>(index) >= count)
        throw std::out_of_range(std::string(what) + ": block index " + std::to_string(index) + " out of bounds (" +
                                std::to_string(count) + " blocks)");
}

const ByteString& TPbxBaseData::GetBlock(int index) const {
    if (!Editing) {
        CheckIndex(Blocks.size(), index, "GetBlock");
        return Blocks[static_cast<size_t>(index)];
    }
    // During an edit the number of blocks is the one BeginEdit found; a block appended to Blocks
    // since then is out of range here. Blocks itself may have become shorter, hence the second
    // check below.
    CheckIndex(EditCopy.size(), index, "GetBlock");
    const std::optional<ByteString>& copy = EditCopy[static_cast<size_t>(index)];
    if (copy) return *copy;
    CheckIndex(Blocks.size(), index, "GetBlock");
    return Blocks[static_cast<size_t>(index)];
}

void TPbxBaseData::SetBlock(int index, ByteString data) {
    if (!Editing) {
        CheckIndex(Blocks.size(), index, "SetBlock");
        // The PBX's image is left alone, so the next write finds the difference and sends it.
        Blocks[static_cast<size_t>(index)] = std::move(data);
        return;
    }
    CheckIndex(EditCopy.size(), index, "SetBlock");
    EditCopy[static_cast<size_t>(index)] = std::move(data);
}

// The reference must not be kept across BeginEdit, CancelEdit, CommitEdit or EnsureBlockCount:
// each can destroy or move the entry it points to.
ByteString& TPbxBaseData::BlockToChange(int index) {
    if (!Editing) {
        CheckIndex(Blocks.size(), index, "BlockToChange");
        return Blocks[static_cast<size_t>(index)];
    }
    CheckIndex(EditCopy.size(), index, "BlockToChange");
    std::optional<ByteString>& copy = EditCopy[static_cast<size_t>(index)];
    if (!copy) {
        CheckIndex(Blocks.size(), index, "BlockToChange");
        copy = Blocks[static_cast<size_t>(index)];
    }
    return *copy;
}

std::vector<ByteString> TPbxBaseData::WorkingBlocks() const {
    std::vector<ByteString> blocks;
    const size_t count = Editing ? EditCopy.size() : Blocks.size();
    for (size_t i = 0; i < count; ++i) blocks.push_back(GetBlock(static_cast<int>(i)));
    return blocks;
}

void TPbxBaseData::EnsureBlockCount(int n) {
    while (static_cast<int>(Blocks.size()) < n) Blocks.emplace_back();
}

// Starts with no block copied, so a second call during an edit drops the changes made so far.
void TPbxBaseData::BeginEdit() {
    Editing = true;
    EditCopy.assign(Blocks.size(), std::nullopt);
}

void TPbxBaseData::CancelEdit() {
    EditCopy.clear();
    Editing = false;
}

void TPbxBaseData::CommitEdit() {
    // A second commit after an earlier one has nothing to apply: Blocks stay.
    if (!Editing) return;
    // Blocks without a copy were not changed and stay as they are. PbxImage is not updated, which
    // is how the next write recognises the committed changes.
    for (size_t i = 0; i < EditCopy.size() && i < Blocks.size(); ++i)
        if (EditCopy[i]) Blocks[i] = std::move(*EditCopy[i]);
    CancelEdit();
}

// Compares contents, so a block changed and then set back does not count as edited. After a read
// during an edit it is also true where the PBX's new data differs from the copy.
bool TPbxBaseData::IsEdited() const {
    for (size_t i = 0; i < EditCopy.size(); ++i) {
        if (EditCopy[i] && (i >= Blocks.size() || *EditCopy[i] != Blocks[i])) return true;
    }
    return false;
}

int TPbxBaseData::Model() const { return Comm.PbxModel; }

void TPbxBaseData::RememberPbxImage(bool readSucceeded) {
    // Every entry is reset first, so a failed read leaves no old image behind for a write to
    // compare with.
    PbxImage.assign(Blocks.size(), TPbxImage{});
    if (!readSucceeded) return;
    // The last argument says whether the records are unsure; after a good read they are known,
    // whereas SendChanged passes true to make every record go.
    for (size_t i = 0; i < Blocks.size(); ++i)
        PbxImage[i] = TPbxImage::Of(Blocks[i], BlockRecordSize(static_cast<int>(i)), false);
}

void TPbxBaseData::ForgetPbxImage() { PbxImage.assign(Blocks.size(), TPbxImage{}); }

bool TPbxBaseData::ReadFromPBX() {
    // The working copy holds only the blocks changed so far; the others read
    // through to Blocks, which the read is about to replace.
    if (Editing)
        for (size_t i = 0; i < EditCopy.size() && i < Blocks.size(); ++i)
            if (!EditCopy[i]) EditCopy[i] = Blocks[i];
    return ReadBlocks();
}

bool TPbxBaseData::AfterRead(bool ok) {
    RememberPbxImage(ok);
    return ok;
}

bool TPbxBaseData::RefuseWrite(const std::string& why) {
    // While planning, the reason goes into the plan and LastWrite keeps the outcome of the last
    // real write.
    if (Planning != nullptr) {
        Planning->Refusal = why;
        return false;
    }
    LastWrite = TWriteResult{};
    LastWrite.Attempted = true;
    LastWrite.Refusal = why;
    return false;
}

TWritePlan TPbxBaseData::PlanWrite() {
    TWritePlan plan;
    Planning = &plan;
    try {
        // The derived write chooses its blocks and refusals as for a real one, so the plan cannot
        // drift from it. Its result is ignored because the plan carries any refusal.
        WriteToPBX();
    } catch (...) {
        // Planning points to a local object: left set, it would dangle, and the next write would
        // fill it instead of sending.
        Planning = nullptr;
        throw;
    }
    Planning = nullptr;
    return plan;
}

std::vector<ByteString> TPbxBaseData::BlocksWith(const std::function<void(TPbxBaseData&)>& edit) {
    // The table's own working copy is set aside and put back as it was.
    struct TRestore {
        TPbxBaseData& Table;
        std::vector<std::optional<ByteString>> Copy;
        bool WasEditing;
        // Runs on every way out, also when `edit` throws. Only EditCopy and Editing are put back;
        // a change `edit` makes directly to Blocks would remain.
        ~TRestore() {
            Table.EditCopy = std::move(Copy);
            Table.Editing = WasEditing;
        }
    } restore{*this, EditCopy, Editing};
    if (!Editing) BeginEdit();  // an edit in force goes on from where it stands
    edit(*this);
    // The result is built before `restore` is destroyed, so it still sees the scratch copy.
    return WorkingBlocks();
}

namespace {

int RecordsIn(const std::vector<TRecordRun>& runs) {
    int n = 0;
    for (const TRecordRun& run : runs) n += run.Count;
    return n;
}

}  // namespace

// Works in three passes: find the changed records of each block, list the requests they need, then
// send them. The image is brought up to date after each request, so when the write stops early,
// the next one sends only what is still changed or unsure.
bool TPbxBaseData::SendChanged(const std::vector<TBlockSend>& blocks) {
    if (Planning != nullptr) {
        // What would go, worked out as below but without touching the image.
        for (const TBlockSend& send : blocks) {
            const ByteString& block = Blocks.at(static_cast<size_t>(send.Block));
            const int size = std::max(1, send.RecordSize);
            const TPbxImage* image = static_cast<size_t>(send.Block) < PbxImage.size() ? &PbxImage[static_cast<size_t>(send.Block)] : nullptr;
            const bool fits = image != nullptr && image->Fits(block, size) && image->RecordSize == size;
            // The stored image is only read here. Where it does not fit, a temporary one with
            // every record unsure takes its place, so all records count as changed.
            const std::vector<TRecordRun> runs =
                fits ? image->ChangedRuns(block, size) : TPbxImage::Of(block, size, true).ChangedRuns(block, size);
            if (runs.empty()) continue;
            Planning->Records += RecordsIn(runs);
            // One changed record moves the whole block: with 1000 records of 68 bytes, Records
            // grows by 1, Bytes by 68000 and Requests by 1.
            if (send.Whole) {
                Planning->Bytes += static_cast<int64_t>(block.size());
                ++Planning->Requests;
                continue;
            }
            for (const TRecordRun& request : PlanWriteRequests(runs, send.RecordSize, send.PerRequest)) {
                Planning->Bytes += int64_t{request.Count} * send.RecordSize;
                ++Planning->Requests;
            }
        }
        return true;
    }
    LastWrite = TWriteResult{};
    LastWrite.Attempted = true;
    // Blocks may have been added since the image was last set, and the loop below needs an entry
    // for each.
    if (PbxImage.size() < Blocks.size()) PbxImage.resize(Blocks.size());
    // Everything is counted first, so that a failure can name what stays unsent.
    std::vector<std::vector<TRecordRun>> changed;
    for (const TBlockSend& send : blocks) {
        const ByteString& block = Blocks.at(static_cast<size_t>(send.Block));
        TPbxImage& image = PbxImage[static_cast<size_t>(send.Block)];
        // At least 1, because the block length is divided by it.
        const int size = std::max(1, send.RecordSize);
        if (!image.Fits(block, size) || image.RecordSize != size) {
            // Nothing sure about this block: every record goes.
            image = TPbxImage::Of(block, size, true);
        }
        LastWrite.Records += send.Whole ? static_cast<int>(block.size() / static_cast<size_t>(size)) : send.RecordCount;
        changed.push_back(image.ChangedRuns(block, size));
        LastWrite.Changed += RecordsIn(changed.back());
    }
    // Starts at everything changed and falls with each acknowledgement, so an early return leaves
    // the right figure.
    LastWrite.Unsent = LastWrite.Changed;
    // The requests of the whole write, in order, so that a cancel can list those never made.
    std::vector<TSentRequest> planned;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const TBlockSend& send = blocks[k];
        if (changed[k].empty()) continue;
        if (send.Whole) {
            const int size = std::max(1, send.RecordSize);
            planned.push_back({send.Block, 0, static_cast<int>(Blocks[static_cast<size_t>(send.Block)].size() / static_cast<size_t>(size)), true, false});
            continue;
        }
        // The sending loop repeats this call with the same arguments; `next` indexes the planned
        // list correctly only while both give the same requests in the same order.
        for (const TRecordRun& request : PlanWriteRequests(changed[k], send.RecordSize, send.PerRequest))
            planned.push_back({send.Block, request.First, request.Count, false, false});
    }
    std::size_t next = 0;  // the planned request about to be made
    // Stops before request `next` when the user cancelled; the rest are listed as not made.
    auto cancelled = [&]() {
        if (!Comm.StopHere()) return false;
        LastWrite.Cancelled = true;
        LastWrite.NotMade.assign(planned.begin() + static_cast<std::ptrdiff_t>(next), planned.end());
        return true;
    };
    for (size_t k = 0; k < blocks.size(); ++k) {
        const TBlockSend& send = blocks[k];
        const std::vector<TRecordRun>& runs = changed[k];
        // A block without changes makes no request, so a write of an unchanged table ends Ok with
        // nothing sent.
        if (runs.empty()) continue;
        const ByteString& block = Blocks[static_cast<size_t>(send.Block)];
        TPbxImage& image = PbxImage[static_cast<size_t>(send.Block)];
        const int size = std::max(1, send.RecordSize);
        if (send.Whole) {
            // A whole block, once begun, goes to its end: the PBX stores it at
            // the closing frame, so stopping inside would only leave it unsure.
            if (cancelled()) return false;
            // Advanced only after the cancel test, so a cancel still lists this request in
            // NotMade.
            ++next;
            const int records = static_cast<int>(block.size() / static_cast<size_t>(size));
            LastWrite.WentWhole = true;
            const bool ok = Comm.WriteWholeBlock(send.Address, block);
            LastWrite.Requests.push_back({send.Block, 0, records, true, ok});
            if (!ok) {
                // It is unknown how much the PBX kept, so every record of the block goes again
                // next time.
                image.MarkUnsure(0, static_cast<int>(image.Unsure.size()));
                return false;
            }
            image = TPbxImage::Of(block, size, false);
            // Sent counts all records that travelled, Unsent only the changed ones: 1000 records
            // with 3 changed give +1000 and -3.
            LastWrite.Sent += records;
            LastWrite.Unsent -= RecordsIn(runs);
            continue;
        }
        for (const TRecordRun& request : PlanWriteRequests(runs, send.RecordSize, send.PerRequest)) {
            if (cancelled()) return false;
            ++next;
            const bool ok = Comm.WriteBlock(send.Address, request.First, request.Count, send.RecordSize, block, 100, false);
            LastWrite.Requests.push_back({send.Block, request.First, request.Count, false, ok});
            if (!ok) {
                // The PBX may have taken some of these records: they go again next time.
                image.MarkUnsure(request.First, request.Count);
                return false;
            }
            // Noted request by request, so a later failure does not make acknowledged records go
            // again.
            image.Took(block, request.First, request.Count);
            LastWrite.Sent += request.Count;
            // A request need not match a run, so only the overlap is taken off: run 10 to 14 and
            // request 12 to 19 share records 12 to 14, which is 3.
            for (const TRecordRun& run : runs) {
                const int lo = std::max(run.First, request.First);
                const int hi = std::min(run.First + run.Count, request.First + request.Count);
                if (hi > lo) LastWrite.Unsent -= hi - lo;
            }
        }
    }
    LastWrite.Ok = true;
    return true;
}

std::string TWriteResult::Describe(const std::string& caption) const {
    if (!Attempted) return caption + ": not written";
    if (!Refusal.empty()) return caption + ": nothing sent (" + Refusal + ")";
    std::string text = caption + ": " + std::to_string(Sent) + " of " + std::to_string(Records) + " records";
    if (WentWhole && Changed > 0) text += " (whole blocks, " + std::to_string(Changed) + " changed)";
    // Tested before Ok, which is false after a cancel too. With Changed 3 and Unsent 2 the text
    // says 1 of 3 reached the PBX.
    if (Cancelled) {
        const int reached = Changed - Unsent;
        return caption + ": cancelled by the user; " + std::to_string(reached) + " of " + std::to_string(Changed) +
               (Changed == 1 ? " changed record" : " changed records") + " reached the PBX, " + std::to_string(Unsent) +
               " not sent (sent next time)";
    }
    if (!Ok)
        text += ", " + std::to_string(Unsent) + (Unsent == 1 ? " changed record" : " changed records") +
                " not acknowledged by the PBX: sent again next time";
    return text;
}

}  // namespace pbx
