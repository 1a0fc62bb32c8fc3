/*
 * Turns the row-by-row differences of two programmes into a list whose rows can be ticked, and
 * builds the programme that results from the ticked ones. The constructor fetches the rows, files
 * each under a view and widens byte ranges where needed; Link then joins rows whose bytes overlap
 * into units. Ticking goes through these units, so rows that share bytes are applied or left out
 * together. Target copies the ticked rows' bytes from the second programme over a copy of the
 * first. The remaining methods filter, count and word the list, with rows named by their index in
 * Items.
 */
#include "programme/programme_differences.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <set>

namespace pbx {

namespace {

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A range applied as whole bytes: the whole block when the block's length
// differs between the sides (or it is on one side only), since records then
// move or appear and no part of the block can be taken alone.
TByteRange Normalised(const TByteRange& range, const TProgrammeFile& a, const TProgrammeFile& b) {
    const ByteString* ba = a.Find(range.Block);
    const ByteString* bb = b.Find(range.Block);
    // Once one range of a block becomes whole here, so do the block's other ranges, and Link puts
    // all rows of that block into one unit.
    if (ba == nullptr || bb == nullptr || ba->size() != bb->size()) return {range.Block, 0, TByteRange::Whole};
    return range;
}

// Disjoint sets over row indices: each row starts as its own parent, and Find shortens the path to
// the root as it returns, so repeated lookups stay cheap.
struct TUnionFind {
    std::vector<std::size_t> Parent;
    explicit TUnionFind(std::size_t n) : Parent(n) { std::iota(Parent.begin(), Parent.end(), 0); }
    std::size_t Find(std::size_t i) { return Parent[i] == i ? i : Parent[i] = Find(Parent[i]); }
    void Join(std::size_t i, std::size_t j) { Parent[Find(i)] = Find(j); }
};

}  // namespace

// The constructor groups rows by this name, not by the table, so tables that give the same name
// share a group.
std::string DifferenceViewName(const std::string& table) {
    if (table.empty()) return "Other blocks";
    if (table == "Flex buttons") return "Keys";
    return table;
}

TProgrammeDifferences::TProgrammeDifferences(TProgrammeFile from, std::string whereFrom, TProgrammeFile to,
                                             std::string whereTo)
    : First(std::move(from)), Second(std::move(to)), NameFrom(std::move(whereFrom)), NameTo(std::move(whereTo)) {
    // First and Second are passed as copies, since Normalised and later Target still need their
    // blocks.
    for (TDiffRow& diff : DiffProgrammeRows(First, NameFrom, Second, NameTo)) {
        const std::string view = DifferenceViewName(diff.Table);
        auto at = std::find(GroupNames.begin(), GroupNames.end(), view);
        // A new view is appended, so groups are numbered in the order their first row appears.
        if (at == GroupNames.end()) at = GroupNames.insert(GroupNames.end(), view);
        for (TByteRange& range : diff.Bytes) range = Normalised(range, First, Second);
        // Rows start ticked. The unit number 0 is only a placeholder until Link sets it.
        Items.push_back({std::move(diff), static_cast<std::size_t>(at - GroupNames.begin()), 0, true});
    }
    Link();
}

// Rows whose bytes overlap form one unit. Per block, the ranges sorted by
// offset are swept once; a whole-block range joins every row of its block.
void TProgrammeDifferences::Link() {
    TUnionFind units(Items.size());
    struct TEntry {
        std::size_t Offset, End, Row;
    };
    // Ranges are half-open, and a whole block ends at the largest size_t, so it reaches past any
    // offset in the block.
    std::map<ByteString, std::vector<TEntry>> blocks;
    for (std::size_t i = 0; i < Items.size(); ++i)
        for (const TByteRange& r : Items[i].Diff.Bytes)
            blocks[r.Block].push_back({r.Offset, r.Size == TByteRange::Whole ? TByteRange::Whole : r.Offset + r.Size, i});
    for (auto& [id, entries] : blocks) {
        std::sort(entries.begin(), entries.end(), [](const TEntry& x, const TEntry& y) { return x.Offset < y.Offset; });
        std::size_t end = 0, last = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // Joining with the previous entry is enough, because that entry already belongs to the
            // cluster that reaches up to end. With ranges 0-10, 2-4 and 8-12, the third starts
            // before 10 and joins the second, which had joined the first. A range starting at 12
            // stays apart, as touching is not overlapping.
            if (k > 0 && entries[k].Offset < end) units.Join(entries[k].Row, last);
            if (k == 0 || entries[k].End > end) end = entries[k].End;
            last = entries[k].Row;
        }
    }
    // Maps each set's root to a unit number in order of its first row. If rows 0 and 2 of four are
    // joined, the units are {0, 2}, {1} and {3}; row indices within a unit ascend.
    std::map<std::size_t, std::size_t> numbers;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const auto [it, added] = numbers.emplace(units.Find(i), Units.size());
        if (added) Units.emplace_back();
        Items[i].Unit = it->second;
        Units[it->second].push_back(i);
    }
}

// Sets the whole unit, which keeps its rows in the same state; ticking one alone would apply part
// of the bytes of another.
void TProgrammeDifferences::Check(std::size_t row, bool on) {
    for (std::size_t i : Units.at(Items.at(row).Unit)) Items[i].Checked = on;
}

// Going through Check means rows of other groups change too when they share a unit with a row of
// this one.
void TProgrammeDifferences::CheckGroup(std::size_t group, bool on) {
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Group == group) Check(i, on);
}

// Units need no lookup here, as every row gets the same state.
void TProgrammeDifferences::CheckAll(bool on) {
    for (TRow& row : Items) row.Checked = on;
}

TProgrammeDifferences::TGroupCheck TProgrammeDifferences::GroupCheck(std::size_t group) const {
    std::size_t rows = 0, checked = 0;
    for (const TRow& row : Items)
        if (row.Group == group) {
            ++rows;
            checked += row.Checked;
        }
    // None is tested first, so a group without rows gives None although checked equals rows.
    return checked == 0 ? TGroupCheck::None : checked == rows ? TGroupCheck::All : TGroupCheck::Some;
}

std::vector<std::size_t> TProgrammeDifferences::Linked(std::size_t row) const {
    std::vector<std::size_t> others;
    for (std::size_t i : Units.at(Items.at(row).Unit))
        if (i != row) others.push_back(i);
    return others;
}

std::string TProgrammeDifferences::LinkReason(std::size_t row) const {
    const std::vector<std::size_t> others = Linked(row);
    if (others.empty()) return "";
    bool whole = false, records = false, views = false, follows = false;
    // The unit includes the row itself, so its own whole-block range or Follows flag counts too.
    for (std::size_t i : Units[Items[row].Unit]) {
        for (const TByteRange& r : Items[i].Diff.Bytes) whole = whole || r.Size == TByteRange::Whole;
        follows = follows || Items[i].Diff.Follows;
        records = records || Items[i].Diff.Record != Items[row].Diff.Record;
        views = views || Items[i].Group != Items[row].Group;
    }
    std::string why;
    // Several flags can hold at once and the first match gives the wording: a unit with a
    // whole-block range is explained by that even when it also spans views.
    if (whole) {
        why = "its block changes length or is sent whole";
    } else if (follows) {
        why = "a key that names an extension by its record follows the extension's number by itself";
    } else if (views) {
        why = "a key and the dial string that holds its number are sent together";
    } else if (records) {
        why = "they share the same bytes on the PBX";
    } else {
        why = "they are in the same bytes of one record";
    }
    return "goes with " + Plural(others.size(), "other change", "other changes") + ": " + why;
}

std::string TProgrammeDifferences::LinkedWith(std::size_t row) const {
    std::vector<std::string> names;
    const TRow& self = Items.at(row);
    for (std::size_t i : Linked(row)) {
        std::string name = Items[i].Diff.Record;
        // Another field of the row's own record is named by its field.
        if (name == self.Diff.Record && !Items[i].Diff.Field.empty()) name += " " + Items[i].Diff.Field;
        // Names are listed once, so the number in "and 3 more" counts distinct names, not rows;
        // Linked gives the rows themselves.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    if (names.empty()) return "";
    if (names.size() == 1) return "with " + names[0];
    if (names.size() == 2) return "with " + names[0] + " and " + names[1];
    return "with " + names[0] + " and " + std::to_string(names.size() - 1) + " more";
}

bool TProgrammeDifferences::Matches(std::size_t row, const std::string& filter) const {
    // An empty filter matches before the row index is checked; otherwise at() throws for an index
    // out of range.
    if (filter.empty()) return true;
    const TRow& r = Items.at(row);
    const std::string needle = Lower(filter);
    // The needle has to lie within one of these texts; a filter spanning two of them finds
    // nothing.
    for (const std::string* text : {&GroupNames[r.Group], &r.Diff.Line, &r.Diff.Record, &r.Diff.Field})
        if (Lower(*text).find(needle) != std::string::npos) return true;
    return false;
}

std::vector<std::size_t> TProgrammeDifferences::Shown(const std::string& filter) const {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Matches(i, filter)) rows.push_back(i);
    return rows;
}

std::size_t TProgrammeDifferences::CheckedCount() const {
    return static_cast<std::size_t>(std::count_if(Items.begin(), Items.end(), [](const TRow& r) { return r.Checked; }));
}

// Gives, for example, "3 changes in 2 views; 1 checked".
std::string TProgrammeDifferences::CountLine() const {
    if (Items.empty()) return "No changes";
    return Plural(Items.size(), "change", "changes") + " in " + Plural(GroupNames.size(), "view", "views") + "; " +
           std::to_string(CheckedCount()) + " checked";
}

// Lines follow the order of the indices given, and an empty selection yields no header either.
std::string TProgrammeDifferences::Text(const std::vector<std::size_t>& rows) const {
    if (rows.empty()) return "";
    std::string text = DiffHeader(NameFrom, NameTo) + "\n";
    for (std::size_t i : rows) text += Items.at(i).Diff.Line + "\n";
    return text;
}

std::vector<std::size_t> TProgrammeDifferences::CheckedRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Checked) rows.push_back(i);
    return rows;
}

std::string TProgrammeDifferences::NotWrittenText() const {
    std::size_t rows = 0;
    // The bool adds 1 for a ticked row that belongs to no table.
    for (const TRow& row : Items) rows += row.Checked && row.Diff.Table.empty();
    if (rows == 0) return "";
    return Plural(rows, "checked change", "checked changes") + " in other blocks " + (rows == 1 ? "is" : "are") +
           " not written: a restore writes only the tables the tool reads.";
}

TProgrammeFile TProgrammeDifferences::Target() const {
    // Works on a copy, so First stays intact and the result can be built again after the ticks
    // change.
    TProgrammeFile target = First;
    for (const TRow& row : Items) {
        if (!row.Checked) continue;
        for (const TByteRange& r : row.Diff.Bytes) {
            const ByteString* from = Second.Find(r.Block);
            if (r.Size == TByteRange::Whole) {
                if (from == nullptr) {
                    // The second programme lacks this block, so taking the change means removing
                    // it.
                    target.Blocks.erase(r.Block);
                } else {
                    // Also adds a block that only the second programme has.
                    target.Blocks[r.Block] = *from;
                }
                continue;
            }
            ByteString& block = target.Blocks.at(r.Block);  // same length on both sides (Normalised)
            if (from == nullptr || r.Offset >= block.size()) continue;
            // Clamps the range to the block: offset 16 and size 8 in a block of 20 bytes copy 4.
            // The offset check above keeps the subtraction from wrapping round.
            const std::size_t size = std::min(r.Size, block.size() - r.Offset);
            // Replaces equal lengths at the same offset, so the block keeps its size and
            // overlapping ranges can be copied in any order with the same result.
            block.replace(r.Offset, size, *from, r.Offset, size);
        }
    }
    return target;
}

}  // namespace pbx
