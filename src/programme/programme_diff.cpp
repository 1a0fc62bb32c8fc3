/*
 * Compares two programmes and describes each difference as a row with the old and new text and the
 * PBX bytes it stands for. DiffProgrammeRows splits off the blocks that belong to no table, loads
 * the rest into two offline registries and runs one differ per table over a shared TSides. The
 * differs walk both sides record by record and let TRecordDiff turn changed fields into rows;
 * DiffBlock counts bytes where no differ gave a row. Keys are the special case, since their shown
 * number may change through a dial string or an extension record while their own bytes stay alike.
 * DiffProgrammeTables and DiffProgrammes only regroup the finished rows.
 */
#include "programme/programme_diff.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "flexbuttons/dial_string_slots.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/key_references.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_tables.h"
#include "programme/record_names.h"
#include "settings/pbx_models.h"
#include "tables/ansi_codepage.h"
#include "tables/number_reference.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/printable_text.h"

namespace pbx {

namespace {

// Keys 1..36 live in block 0 of the flexible keys, 37..84 in block 1, and
// keys 1..48 have labels in block 2 (models with the upper blocks).
constexpr int kLowerKeys = 36;
// DiffKeys also recognises a model with upper blocks by this number, comparing it with
// MaxButtons().
constexpr int kAllKeys = 84;
constexpr int kLabelledKeys = 48;
// Key records and label records are both this long, so one size serves all three blocks of the
// flexible keys.
constexpr int kRecordSize = 16;

using Rows = std::vector<TDiffRow>;

// Bytes [offset, offset + size) of a block, cut to what it holds.
std::string_view Slice(const ByteString& block, std::size_t offset, std::size_t size) {
    // substr throws when the offset lies past the end, so a record beyond a shorter block is given
    // as empty instead. Two empty slices compare equal, which makes a record missing on both sides
    // count as unchanged. The view points into the block, so the block must stay alive and
    // unaltered while it is used.
    if (offset >= block.size()) return {};
    return std::string_view(block).substr(offset, size);
}

std::size_t ChangedBytes(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    // Bytes that only the longer side has count as changed. For 16 bytes against 10 with 2
    // differing among the first 10, the result is 6 + 2 = 8.
    std::size_t n = std::max(a.size(), b.size()) - common;
    for (std::size_t i = 0; i < common; ++i) n += a[i] != b[i];
    return n;
}

std::string Quoted(const std::string& text) { return text.empty() ? "(empty)" : "\"" + TsvField(text) + "\""; }
std::string OrNone(const std::string& text) { return text.empty() ? "(none)" : TsvField(text); }

std::string BytesChanged(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes") + " changed"; }

// Where the differ of a table writes: the rows, and the PBX block ids of the
// tables' blocks (for the bytes each row stands for).
struct TSides {
    // Both registries and the row list belong to DiffProgrammeRows; the differs add to the list
    // through this reference, so rows of earlier tables are already in it when a differ starts.
    TTableRegistry& A;
    TTableRegistry& B;
    Rows& Out;
    std::string Table;
    // These are the tables of side A. Range finds a table by its address, so the differs must pass
    // A's table object; B's would match nothing and give an empty range. The block ids serve for
    // both sides, since the models are equal.
    const std::vector<TProgrammeTable>* Tables = nullptr;

    // Bytes [offset, offset + size) of block `index` of `table`.
    TByteRange Range(const TPbxBaseData* table, int index, std::size_t offset, std::size_t size) const {
        for (const TProgrammeTable& t : *Tables)
            if (t.Table == table)
                for (const TTableBlock& b : t.Blocks)
                    if (b.Index == index) return {b.Id, offset, size};
        return {};
    }
};

// One record: a row per shown field that changed, or one row for bytes no
// field shows. A field names the bytes it lives in; bytes of the record that
// changed and that no shown field names go with every row of the record.
struct TRecordDiff {
    // Use one object per record: construct it, call Field for each column, then Rest once at the
    // end. S has to stay declared before First, whose initial value is read through it.
    TSides& S;
    std::string What;
    std::vector<TByteRange> Bytes;  // the record's bytes that changed
    // Index of the first row this record can add. Rest uses it to reach this record's rows without
    // touching those of earlier records.
    std::size_t First = S.Out.size();
    std::vector<TByteRange> Named{};  // the bytes of the fields listed
    bool Shown = false;

    void Field(const std::string& field, const std::string& a, const std::string& b, std::vector<TByteRange> bytes = {}) {
        if (a == b) return;
        // A field given without ranges stands for all changed bytes of the record.
        if (bytes.empty()) bytes = Bytes;
        // Must come before the row is built, because the ranges are moved into the row.
        Named.insert(Named.end(), bytes.begin(), bytes.end());
        S.Out.push_back({S.Table, What, field, a, b, What + ": " + (field.empty() ? "" : field + " ") + a + " -> " + b,
                         std::move(bytes)});
        Shown = true;
    }
    void Rest(std::size_t changed) {
        // Bytes changed but no text did: one row keeps the change visible and carries the record's
        // bytes. With nothing changed and nothing shown, no row comes out at all.
        if (!Shown && changed > 0) {
            S.Out.push_back({S.Table, What, "", "", BytesChanged(changed),
                             What + ": " + BytesChanged(changed) + " that no column shows", Bytes});
            return;
        }
        // Example: an extension's name changes, and so do bytes of its COS record while the COS
        // value stays. The name row names the main record only, so the COS range is left over here
        // and is added to the name row; whoever takes that row then takes both records. Ranges are
        // matched whole, not by overlap.
        std::vector<TByteRange> unnamed;
        for (const TByteRange& r : Bytes)
            if (std::find(Named.begin(), Named.end(), r) == Named.end()) unnamed.push_back(r);
        for (std::size_t i = First; i < S.Out.size(); ++i)
            S.Out[i].Bytes.insert(S.Out[i].Bytes.end(), unnamed.begin(), unnamed.end());
    }
};

// The bytes of one record on both sides, and its range when they differ.
struct TRecordBytes {
    std::string_view A, B;
    bool Same() const { return A == B; }
};

// Plans lie in block 0 and are counted from 1, so plan 1 starts at byte 0; feature numbers lie in
// block 1 and are counted from 0. Equal records are skipped before any text is made, and Rest
// reports changed bytes that the text does not show.
void DiffNumbering(TSides& s) {
    const TFlexNumber& a = *s.A.FlexNumber;
    const TFlexNumber& b = *s.B.FlexNumber;
    auto plan = [](const TFlexNumber& t, int j) {
        const std::string lead = t.LeadingDigits(j);
        return lead.empty() ? std::string("(none)") : TsvField(lead) + " + " + std::to_string(t.AdditionalDigits(j)) + " digits";
    };
    for (int j = 1; j <= a.PlanCount; ++j) {
        const std::size_t at = static_cast<std::size_t>(j - 1) * a.RecSize;
        const auto ra = Slice(a.Blocks[0], at, a.RecSize), rb = Slice(b.Blocks[0], at, b.RecSize);
        if (ra == rb) continue;
        TRecordDiff d{s, "numbering plan " + std::to_string(j), {s.Range(&a, 0, at, a.RecSize)}};
        d.Field("", plan(a, j), plan(b, j));
        d.Rest(ChangedBytes(ra, rb));
    }
    for (int k = 0; k < a.FeatureCount; ++k) {
        const std::size_t at = static_cast<std::size_t>(k) * a.RecSize;
        const auto ra = Slice(a.Blocks[1], at, a.RecSize), rb = Slice(b.Blocks[1], at, b.RecSize);
        if (ra == rb) continue;
        TRecordDiff d{s, "feature number " + std::to_string(k), {s.Range(&a, 1, at, a.RecSize)}};
        d.Field("", OrNone(a.FeatureNumber(k)), OrNone(b.FeatureNumber(k)));
        d.Rest(ChangedBytes(ra, rb));
    }
}

std::string ExtensionNumber(const TTableRegistry& r, int i) { return ExtensionNumberOf(r, i); }

// How an extension record is named: its number in b, else in a, else its place.
std::string ExtensionWhat(const TSides& s, int i) {
    return ExtensionNumber(s.B, i).empty() ? ExtensionName(s.A, i) : ExtensionName(s.B, i);
}

// The number and the name live in the main record, the COS in a record of its own.
void DiffExtensions(TSides& s) {
    const TMainExtParameters& a = *s.A.ExtParameters;
    const TMainExtParameters& b = *s.B.ExtParameters;
    // The larger count is walked so that extensions present on one side only are listed too; the
    // other side's slices are then empty.
    const int count = std::max(a.ExtCount, b.ExtCount);
    auto name = [](const TMainExtParameters& t, int i) {
        std::string text;
        // A getter that does not report erDone is shown as "(none)", which keeps a record that
        // cannot be read apart from one whose name is empty, shown as "(empty)".
        return t.GetExtName(i, text) == erDone ? Quoted(AnsiToUtf8(text)) : std::string("(none)");
    };
    auto cos = [](const TMainExtParameters& t, int i) {
        int value = 0;
        return t.GetCOS(i, value) == erDone ? std::to_string(value) : std::string("(none)");
    };
    for (int i = 0; i < count; ++i) {
        const std::size_t mainAt = std::size_t(i) * a.MainRecSize, cosAt = std::size_t(i) * a.CosRecSize;
        const auto ma = Slice(a.Blocks[0], mainAt, a.MainRecSize);
        const auto mb = Slice(b.Blocks[0], std::size_t(i) * b.MainRecSize, b.MainRecSize);
        const auto ca = Slice(a.Blocks[1], cosAt, a.CosRecSize);
        const auto cb = Slice(b.Blocks[1], std::size_t(i) * b.CosRecSize, b.CosRecSize);
        if (ma == mb && ca == cb) continue;
        const TByteRange main = s.Range(&a, 0, mainAt, a.MainRecSize), cosRecord = s.Range(&a, 1, cosAt, a.CosRecSize);
        // Only the record that really differs is listed, so a change of COS alone does not draw
        // the main record into the row.
        std::vector<TByteRange> changed;
        if (ma != mb) changed.push_back(main);
        if (ca != cb) changed.push_back(cosRecord);
        TRecordDiff d{s, ExtensionWhat(s, i), changed};
        // Each field names the record it lives in, so a number or name can be taken without the
        // COS and the other way round, unless Rest finds changed bytes that no field named.
        d.Field("number", OrNone(ExtensionNumber(s.A, i)), OrNone(ExtensionNumber(s.B, i)), {main});
        d.Field("name", name(a, i), name(b, i), {main});
        d.Field("COS", cos(a, i), cos(b, i), {cosRecord});
        d.Rest(ChangedBytes(ma, mb) + ChangedBytes(ca, cb));
    }
}

void DiffSpeedDials(TSides& s) {
    auto shown = [](const TSpeedDials& t, int i) {
        // The result of GetSpeedDial is not looked at: the strings start out empty, and an entry
        // with neither number nor name is shown as "(empty)".
        std::string number, name;
        t.GetSpeedDial(i, number, name);
        return number.empty() && name.empty() ? std::string("(empty)") : Quoted(AnsiToUtf8(name)) + " " + OrNone(number);
    };
    for (int i = 0; i < TSpeedDials::EntryCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * TSpeedDials::RecSize;
        const auto ra = Slice(s.A.SpeedDials->Blocks[0], at, TSpeedDials::RecSize);
        const auto rb = Slice(s.B.SpeedDials->Blocks[0], at, TSpeedDials::RecSize);
        if (ra == rb) continue;
        TRecordDiff d{s, "speed dial " + std::to_string(i), {s.Range(s.A.SpeedDials, 0, at, TSpeedDials::RecSize)}};
        d.Field("", shown(*s.A.SpeedDials, i), shown(*s.B.SpeedDials, i));
        d.Rest(ChangedBytes(ra, rb));
    }
}

void DiffDialStrings(TSides& s) {
    const TDialStrings& a = *s.A.DialStrings;
    const TDialStrings& b = *s.B.DialStrings;
    const int count = std::max(a.SlotCount, b.SlotCount);
    // The slot is checked against that side's own count because the loop runs to the larger one; a
    // slot the side lacks reads "(none)", an unused one "(empty)".
    auto shown = [](const TDialStrings& t, int i) { return i < t.SlotCount ? Quoted(t.GetDialString(i)) : "(none)"; };
    for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * TDialStrings::RecSize;
        const auto ra = Slice(a.Blocks[0], at, TDialStrings::RecSize), rb = Slice(b.Blocks[0], at, TDialStrings::RecSize);
        if (ra == rb) continue;
        TRecordDiff d{s, "dial string " + std::to_string(i), {s.Range(&a, 0, at, TDialStrings::RecSize)}};
        d.Field("", shown(a, i), shown(b, i));
        d.Rest(ChangedBytes(ra, rb));
    }
}

void DiffNdss(TSides& s) {
    auto shown = [](const TNDSSkeyTable& t, int k) { return t.IsKeyUsed(k) ? OrNone(t.GetKeyNumber(k)) : "(not used)"; };
    for (int k = 0; k < TNDSSkeyTable::RecCount; ++k) {
        const std::size_t at = static_cast<std::size_t>(k) * TNDSSkeyTable::RecSize;
        const auto ra = Slice(s.A.NDSSkeyTable->Blocks[0], at, TNDSSkeyTable::RecSize);
        const auto rb = Slice(s.B.NDSSkeyTable->Blocks[0], at, TNDSSkeyTable::RecSize);
        if (ra == rb) continue;
        // Record 0 is named as a record and not as a key, so the numbers in the lines are the
        // record numbers from 1 on.
        TRecordDiff d{s, k == 0 ? "NDSS record 0" : "NDSS key " + std::to_string(k),
                      {s.Range(s.A.NDSSkeyTable, 0, at, TNDSSkeyTable::RecSize)}};
        d.Field("", shown(*s.A.NDSSkeyTable, k), shown(*s.B.NDSSkeyTable, k));
        d.Rest(ChangedBytes(ra, rb));
    }
}

// A key as the keys view shows it: function, then its parameters; and its label.
struct TKeyShown {
    std::string Function;
    std::string Label;
};

TKeyShown ShowKey(TTableRegistry& r, int slot, int b) {
    TKeyShown shown;
    // DiffKeys runs to the larger slot count, so a slot may be missing on this side; answering
    // here keeps LoadFromSlot from being asked for it.
    if (slot >= r.FlexButtons->ExtCount) return {"(none)", ""};
    TFlexBtn_VTRitem item(b, r);
    try {
        // A key that cannot be decoded becomes text holding the reason, so that one bad record
        // does not end the whole comparison.
        item.LoadFromSlot(slot, *r.FlexButtons);
    } catch (const std::exception& e) {
        return {"(cannot be shown: " + TsvField(e.what()) + ")", ""};
    }
    shown.Function = TsvField(item.GetFunctionName());
    // Up to three parameters follow the function name, empty ones skipped, so the text has no
    // doubled blanks where one is missing.
    for (int i = 0; i < 3; ++i)
        if (!item.GetParam(i).empty()) shown.Function += " " + TsvField(item.GetParam(i));
    if (shown.Function.empty()) shown.Function = "(empty)";
    shown.Label = Quoted(AnsiToUtf8(item.GetLabel()));
    return shown;
}

// The dial string slots whose records differ between the two sides.
std::set<int> ChangedDialStrings(const TSides& s) {
    std::set<int> slots;
    const ByteString& a = s.A.DialStrings->Blocks[0];
    const ByteString& b = s.B.DialStrings->Blocks[0];
    const std::size_t size = TDialStrings::RecSize;
    // Runs to the end of the longer block, so slots that only one side holds are in the set as
    // well. The offset divided by the record size is the slot number.
    for (std::size_t at = 0; at < std::max(a.size(), b.size()); at += size)
        if (Slice(a, at, size) != Slice(b, at, size)) slots.insert(static_cast<int>(at / size));
    return slots;
}

// A key that keeps its record but whose number, kept in a dial string, changed.
bool NumberChanged(const TSides& s, const std::set<int>& strings, int slot, int key) {
    if (strings.empty()) return false;
    const int a = DialStringSlotOfKey(*s.A.FlexButtons, slot, key);
    // Both sides must use the same slot, and that slot must have changed. A negative slot means
    // the key keeps no number in a dial string. This is what lets DiffKeys notice a key whose own
    // 16 bytes are equal.
    return a >= 0 && a == DialStringSlotOfKey(*s.B.FlexButtons, slot, key) && strings.count(a) > 0;
}

// The extension records whose number differs between the two sides.
std::set<int> RenumberedExtensions(const TSides& s) {
    std::set<int> records;
    // Only records that both sides hold can be renumbered; one that exists on a single side is
    // left to DiffExtensions.
    const int count = std::min(s.A.ExtParameters->ExtCount, s.B.ExtParameters->ExtCount);
    if (s.A.ExtParameters->Blocks[0] == s.B.ExtParameters->Blocks[0]) return records;
    for (int i = 0; i < count; ++i)
        if (ExtensionNumber(s.A, i) != ExtensionNumber(s.B, i)) records.insert(i);
    return records;
}

// The extension record an unchanged key names by the record itself, when its
// number changed; -1 otherwise.
int FollowedExtension(const TSides& s, const std::set<int>& renumbered, int block, std::size_t at) {
    if (renumbered.empty()) return -1;
    // Reading side A alone is enough, because DiffKeys asks only about keys whose records are
    // equal on both sides.
    const std::string_view record = Slice(s.A.FlexButtons->Blocks[block], at, kRecordSize);
    // The reference ends at byte 11 at the latest, so a full record of 16 bytes is required before
    // any of it is indexed.
    if (record.size() < kRecordSize) return -1;
    const int which = ExtensionNumberOfFunction(static_cast<unsigned char>(record[0]));
    if (which == 0) return -1;
    // The function decides where the reference stands: from byte 4 when ExtensionNumberOfFunction
    // gives 1, from byte 8 for any other value but 0.
    const std::size_t ref = which == 1 ? 4 : 8;
    if (static_cast<unsigned char>(record[ref]) != RefExtension) return -1;
    // The record number is held high byte first in the third and fourth byte of the reference: 01
    // and 2C give 1 * 256 + 44 = 300.
    const int target = static_cast<unsigned char>(record[ref + 2]) * 256 + static_cast<unsigned char>(record[ref + 3]);
    return renumbered.count(target) > 0 ? target : -1;
}

// "extension 103 key 2: SDN 104 -> SDN 650 (follows extension 650 by
// itself)": its bytes are the extension record's, so the key goes with the
// extension's change.
void FollowingKey(TSides& s, int slot, int key, int extension) {
    const TKeyShown ka = ShowKey(s.A, slot, key), kb = ShowKey(s.B, slot, key);
    // The key refers to a renumbered extension, but its shown text may still be the same; then
    // there is nothing to tell.
    if (ka.Function == kb.Function) return;
    const TMainExtParameters& ext = *s.A.ExtParameters;
    const std::string what = ExtensionWhat(s, slot) + " key " + std::to_string(key);
    const std::string number = OrNone(ExtensionNumber(s.B, extension));
    TDiffRow row{s.Table, what, "", ka.Function, kb.Function,
                 what + ": " + ka.Function + " -> " + kb.Function + " (follows extension " + number + " by itself)",
                 {s.Range(&ext, 0, static_cast<std::size_t>(extension) * ext.MainRecSize, ext.MainRecSize)}};
    // Marks a row whose key record is equal on both sides, so a reader of the rows can tell it
    // from a key that was itself changed.
    row.Follows = true;
    s.Out.push_back(std::move(row));
}

// A key's function goes with the dial string slots that hold its number on
// either side: a key is never sent without its number, nor a number taken
// from under a key.
void DiffKeys(TSides& s) {
    const TFlexButtons& a = *s.A.FlexButtons;
    const TFlexButtons& b = *s.B.FlexButtons;
    const int slots = std::max(a.ExtCount, b.ExtCount);
    const bool upper = a.MaxButtons() == kAllKeys || b.MaxButtons() == kAllKeys;
    // Both sets are worked out once before the loops, since every key of every slot is looked up
    // in them.
    const std::set<int> strings = ChangedDialStrings(s);
    const std::set<int> renumbered = RenumberedExtensions(s);
    for (int slot = 0; slot < slots; ++slot) {
        for (int key = 1; key <= (upper ? kAllKeys : kLowerKeys); ++key) {
            // Keys 1 to 36 are read from block 0 and 37 to 84 from block 1; RecordOffset gives the
            // place inside that block.
            const int block = key <= kLowerKeys ? 0 : 1;
            const std::size_t at = static_cast<std::size_t>(TFlexButtons::RecordOffset(slot, key));
            const std::size_t keyChanged =
                ChangedBytes(Slice(a.Blocks[block], at, kRecordSize), Slice(b.Blocks[block], at, kRecordSize));
            std::size_t labelChanged = 0;
            TByteRange labelRange;
            // Only keys 1 to 48 have a record in the label block. For the others labelChanged
            // stays 0 and labelRange empty, so neither may be used for them.
            if (upper && key <= kLabelledKeys) {
                const std::size_t label = static_cast<std::size_t>(TFlexButtons::LabelOffset(slot, key));
                labelChanged = ChangedBytes(Slice(a.Blocks[2], label, kRecordSize), Slice(b.Blocks[2], label, kRecordSize));
                labelRange = s.Range(&a, 2, label, kRecordSize);
            }
            // A key with equal bytes is still compared when its dial string changed. Failing that,
            // it can only follow a renumbered extension, which gets a row of its own kind, and the
            // loop goes on.
            if (keyChanged + labelChanged == 0 && !NumberChanged(s, strings, slot, key)) {
                if (const int extension = FollowedExtension(s, renumbered, block, at); extension >= 0)
                    FollowingKey(s, slot, key, extension);
                continue;
            }
            // The key's record comes first, then the changed dial string slots it uses on either
            // side. A key that goes from string 5 to string 9, both changed, gets its own record,
            // slot 5 and slot 9. A key without a string adds nothing, as the set holds no negative
            // slots.
            std::vector<TByteRange> function{s.Range(&a, block, at, kRecordSize)};
            for (const TFlexButtons* side : {&a, &b})
                if (const int string = DialStringSlotOfKey(*side, slot, key); strings.count(string) > 0)
                    function.push_back(s.Range(s.A.DialStrings, 0, static_cast<std::size_t>(string) * TDialStrings::RecSize,
                                               TDialStrings::RecSize));
            // The label range joins only if its bytes changed; Rest can then pass it on to the
            // function row when the label's text stayed the same.
            std::vector<TByteRange> changed = function;
            if (labelChanged > 0) changed.push_back(labelRange);
            const TKeyShown ka = ShowKey(s.A, slot, key), kb = ShowKey(s.B, slot, key);
            TRecordDiff d{s, ExtensionWhat(s, slot) + " key " + std::to_string(key), changed};
            d.Field("", ka.Function, kb.Function, function);
            // Without label blocks the label lives in the key's record.
            d.Field("label", ka.Label, kb.Label, upper && key <= kLabelledKeys ? std::vector{labelRange} : function);
            d.Rest(keyChanged + labelChanged);
        }
    }
}

using TTableDiff = void (*)(TSides&);

// Tables are told apart by address, so the table must come from this very registry. A null result
// makes DiffProgrammeRows fall back to counting bytes per block.
TTableDiff DifferOf(const TTableRegistry& r, const TPbxBaseData* table) {
    if (table == r.FlexNumber) return DiffNumbering;
    if (table == r.ExtParameters) return DiffExtensions;
    if (table == r.SpeedDials) return DiffSpeedDials;
    if (table == r.DialStrings) return DiffDialStrings;
    if (table == r.NDSSkeyTable) return DiffNdss;
    if (table == r.FlexButtons) return DiffKeys;
    return nullptr;  // ICD groups: counted as bytes
}

// "block 00000001: 12 bytes changed", for blocks nobody interprets: the row
// stands for the whole block.
void DiffBlock(const std::string& table, const std::string& what, const ByteString& id, const ByteString* a,
               const ByteString* b, Rows& out) {
    // At least one side must be given: with `a` null, `b` is used without a test. The callers keep
    // to this by taking ids from the union of both files, or blocks from loaded tables.
    if (a != nullptr && b != nullptr && *a == *b) return;
    TDiffRow row{table, what, "", "", "", "", {{id, 0, TByteRange::Whole}}};
    if (a == nullptr) {
        row.Old = "(none)";
        row.New = std::to_string(b->size()) + " bytes";
        row.Line = what + ": only in the second programme (" + row.New + ")";
    } else if (b == nullptr) {
        row.Old = std::to_string(a->size()) + " bytes";
        row.New = "(none)";
        row.Line = what + ": only in the first programme (" + row.Old + ")";
    } else {
        row.New = BytesChanged(ChangedBytes(*a, *b));
        row.Line = what + ": " + row.New;
        // Blocks of 100 and 104 bytes with 3 differences in the first 100 give "7 bytes changed,
        // length 100 -> 104", the 4 added bytes being counted as changed.
        if (a->size() != b->size()) {
            row.Field = "length";
            row.Old = std::to_string(a->size());
            row.New += ", length " + std::to_string(a->size()) + " -> " + std::to_string(b->size());
            row.Line += ", length " + std::to_string(a->size()) + " -> " + std::to_string(b->size());
        }
    }
    out.push_back(std::move(row));
}

// The range is tested before the name table is indexed, as a file may carry no known model.
std::string ModelName(int model) { return model >= 0 && model <= 6 ? std::string(PbxModelNames[model]) : "?"; }

}  // namespace

std::string DiffHeader(const std::string& whereA, const std::string& whereB) {
    return "Differences from " + whereA + " to " + whereB + ":";
}

std::vector<TDiffRow> DiffProgrammeRows(TProgrammeFile a, const std::string& whereA, TProgrammeFile b,
                                        const std::string& whereB, const std::vector<std::string>& tables) {
    Rows rows;
    // The usual answer to "did anything change?" needs no table filled.
    if (a.Model == b.Model && a.Blocks == b.Blocks) return rows;
    // The union of both files' ids, each held once and in sorted order, so a block found in one
    // file only is compared too and the rows come in a steady order.
    std::set<ByteString> ids;
    for (const auto& [id, image] : a.Blocks) ids.insert(id);
    for (const auto& [id, image] : b.Blocks) ids.insert(id);
    if (a.Model != b.Model) {
        // Records mean different things on different models: only bytes compare.
        rows.push_back({"", "PBX model", "", ModelName(a.Model), ModelName(b.Model),
                        "PBX model: " + ModelName(a.Model) + " -> " + ModelName(b.Model), {}});
        for (const auto& id : ids) DiffBlock("", "block " + BlockIdText(id), id, a.Find(id), b.Find(id), rows);
        return rows;
    }
    const int model = a.Model;
    // Only the block ids are used from this empty registry; they decide which blocks are loaded as
    // tables and which are compared as plain bytes.
    std::set<ByteString> tableIds;
    for (const auto& table : ProgrammeTables(TTableRegistry{}, model))
        for (const auto& block : table.Blocks) tableIds.insert(block.Id);
    // Blocks of no table stay behind in the files: they are compared as bytes.
    TProgrammeFile restA, restB;
    // Moves the blocks of no table into restA and restB. The iterator steps on before extract
    // takes its node out, since the extracted element can no longer lead to the next one.
    for (auto* side : {&a, &b})
        for (auto it = side->Blocks.begin(); it != side->Blocks.end();)
            if (tableIds.count(it->first)) {
                ++it;
            } else {
                (side == &a ? restA : restB).Blocks.insert(side->Blocks.extract(it++));
            }
    // From here on a and b are moved from; the code below reads the registries, the two rests and
    // the ids gathered earlier.
    TOfflineProgramme pa(std::move(a), whereA), pb(std::move(b), whereB);
    const auto tablesA = ProgrammeTables(pa.Registry(), model);
    const auto tablesB = ProgrammeTables(pb.Registry(), model);
    // These two flags reopen the key table when its own blocks are equal, because the number a key
    // shows can lie in either of these tables.
    const bool stringsChanged =
        pa.Registry().DialStrings->Blocks[0] != pb.Registry().DialStrings->Blocks[0];
    // Keys that name an extension by its record show its new number.
    const bool extensionsChanged =
        pa.Registry().ExtParameters->Blocks[0] != pb.Registry().ExtParameters->Blocks[0];
    // The two lists are walked by one index, which relies on the equal model giving the same
    // tables and blocks in the same order.
    for (std::size_t t = 0; t < tablesA.size(); ++t) {
        const TProgrammeTable& table = tablesA[t];
        // An empty list of names means every table; otherwise names must match exactly.
        if (!tables.empty() && std::find(tables.begin(), tables.end(), table.Name) == tables.end()) continue;
        bool same = true;
        for (const auto& block : table.Blocks)
            same = same && table.Table->Blocks[block.Index] == tablesB[t].Table->Blocks[block.Index];
        // The keys show the numbers their dial strings hold.
        if (same && !(table.Table == pa.Registry().FlexButtons && (stringsChanged || extensionsChanged))) continue;
        // The number of rows so far tells afterwards whether the differ wrote any. If it wrote
        // none though the blocks differ, as with a table that has no differ, each differing block
        // gets a row with its byte count.
        const std::size_t first = rows.size();
        TSides sides{pa.Registry(), pb.Registry(), rows, table.Name, &tablesA};
        if (TTableDiff differ = DifferOf(pa.Registry(), table.Table)) differ(sides);
        // Whatever no record row explained is counted per block.
        if (rows.size() == first && !same)
            for (const auto& block : table.Blocks)
                DiffBlock(table.Name, table.Name + " (block " + BlockIdText(block.Id) + ")", block.Id,
                          &table.Table->Blocks[block.Index], &tablesB[t].Table->Blocks[block.Index], rows);
    }
    // Blocks of no table have no name to ask for, so they are compared only when no tables were
    // picked. Their ids are in neither registry, which is why the two rests are searched.
    if (tables.empty())
        for (const auto& id : ids)
            if (!tableIds.count(id)) DiffBlock("", "block " + BlockIdText(id), id, restA.Find(id), restB.Find(id), rows);
    return rows;
}

std::vector<TTableChanges> DiffProgrammeTables(TProgrammeFile a, const std::string& whereA, TProgrammeFile b,
                                               const std::string& whereB, const std::vector<std::string>& tables) {
    std::vector<TTableChanges> changes;
    for (TDiffRow& row : DiffProgrammeRows(std::move(a), whereA, std::move(b), whereB, tables)) {
        // Looking at the last group is enough, because the rows of a table stand next to each
        // other. Rows of no table have an empty name and end up in a group of their own.
        if (changes.empty() || changes.back().Name != row.Table) changes.push_back({row.Table, {}});
        changes.back().Lines.push_back(std::move(row.Line));
    }
    return changes;
}

std::vector<std::string> DiffProgrammes(TProgrammeFile a, const std::string& whereA, TProgrammeFile b,
                                        const std::string& whereB, const std::vector<std::string>& tables) {
    std::vector<std::string> out;
    // Keeps the order of the rows and drops all but their text; DiffProgrammeRows is the one to
    // call where the bytes or the Follows mark are needed.
    for (TDiffRow& row : DiffProgrammeRows(std::move(a), whereA, std::move(b), whereB, tables))
        out.push_back(std::move(row.Line));
    return out;
}

}  // namespace pbx
