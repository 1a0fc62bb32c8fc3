// Reads a BIFF8 "Workbook" stream as spreadsheet programs write it. Every
// length is checked against the record and the stream it lies in.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "workbook/biff.h"
#include "workbook/biff_records.h"
#include "workbook/utf16.h"

namespace pbx::workbook_detail {

namespace {

using namespace biff;

// Cells read from one workbook at most: six times the keys workbook of the
// largest PBX, and a bound on the memory a hostile file can make us take.
constexpr size_t MaxCells = size_t{4} << 20;
// Bytes of cell text at most: one shared string may be named by many cells,
// each of which gets its own copy.
constexpr size_t MaxTextBytes = size_t{256} << 20;

struct Budget {
    size_t cells = 0;
    size_t text_bytes = 0;
};

std::string Hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
double LeDouble(const unsigned char* p) {
    const uint64_t bits = Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

double RkValue(uint32_t rk) {
    double v;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 0x01) ? v / 100 : v;
}

struct Record {
    uint16_t id = 0;
    const unsigned char* data = nullptr;
    size_t len = 0;
    size_t pos = 0;  // stream offset of the record header
};

class Stream {
public:
    explicit Stream(std::string_view s) : s_(reinterpret_cast<const unsigned char*>(s.data())), size_(s.size()) {}

    size_t Size() const { return size_; }
    size_t Pos() const { return pos_; }
    void Seek(size_t p) { pos_ = p; }
    bool AtEnd() const { return pos_ >= size_; }

    // The next record; false at the end of the stream.
    bool Next(Record& r) {
        if (pos_ >= size_) return false;
        if (size_ - pos_ < 4) throw FormatError("the workbook stream is truncated (a record header at offset " +
                                                std::to_string(pos_) + " is cut off)");
        r.pos = pos_;
        r.id = Le16(s_ + pos_);
        r.len = Le16(s_ + pos_ + 2);
        if (size_ - pos_ - 4 < r.len)
            throw FormatError("the workbook stream is truncated (record 0x" + Hex4(r.id) + " at offset " +
                              std::to_string(pos_) + " runs past its end)");
        r.data = s_ + pos_ + 4;
        pos_ += 4 + r.len;
        return true;
    }
    // The id of the next record, or -1 at the end.
    int PeekId() const { return (size_ - pos_ >= 4) ? Le16(s_ + pos_) : -1; }

private:
    const unsigned char* s_;
    size_t size_;
    size_t pos_ = 0;
};

[[noreturn]] void TooShort(const Record& r) {
    throw FormatError("record 0x" + Hex4(r.id) + " at offset " + std::to_string(r.pos) + " is too short");
}

void Need(const Record& r, size_t n) {
    if (r.len < n) TooShort(r);
}

// A record with the CONTINUE records after it, read as one run of bytes in
// which a text interrupted by a record boundary resumes with a fresh flag byte.
class Pieces {
public:
    Pieces(const Record& first, Stream& stream) {
        parts_.push_back({first.data, first.len});
        Record r;
        while (stream.PeekId() == CONTINUE && stream.Next(r)) parts_.push_back({r.data, r.len});
        what_ = "record 0x" + Hex4(first.id) + " at offset " + std::to_string(first.pos);
        // Bytes from the start of each part to the end of the last one.
        from_.resize(parts_.size() + 1, 0);
        for (size_t i = parts_.size(); i-- > 0;) from_[i] = from_[i + 1] + parts_[i].len;
    }

    uint8_t U8() {
        Fill();
        return Cur()[off_++];
    }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | (static_cast<uint32_t>(U16()) << 16);
    }
    void Skip(uint64_t n) {
        while (n > 0) {
            Fill();
            const size_t take = static_cast<size_t>(std::min<uint64_t>(n, parts_[part_].len - off_));
            off_ += take;
            n -= take;
        }
    }
    size_t BytesLeft() const { return from_[part_] - off_; }
    // `count` characters starting with the given flag byte, appended as UTF-8.
    void Chars(size_t count, uint8_t flags, std::string& out, std::u16string& units) {
        units.clear();
        bool wide = flags & 0x01;
        while (count > 0) {
            if (off_ >= parts_[part_].len) {
                // The characters go on in the next CONTINUE, after a new flag byte.
                if (++part_ >= parts_.size()) Short();
                off_ = 0;
                wide = U8() & 0x01;
                continue;
            }
            const size_t unit = wide ? 2 : 1;
            const size_t avail = (parts_[part_].len - off_) / unit;
            if (avail == 0) throw FormatError(what_ + " splits a character between records");
            const size_t n = std::min(count, avail);
            const unsigned char* p = Cur() + off_;
            if (wide) {
                for (size_t i = 0; i < n; ++i) units.push_back(static_cast<char16_t>(Le16(p + 2 * i)));
            } else {
                for (size_t i = 0; i < n; ++i) units.push_back(p[i]);
            }
            off_ += n * unit;
            count -= n;
        }
        AppendUtf16AsUtf8(out, units.data(), units.size());
    }

private:
    struct Part {
        const unsigned char* data;
        size_t len;
    };
    const unsigned char* Cur() const { return parts_[part_].data; }
    void Fill() {
        while (off_ >= parts_[part_].len) {
            if (++part_ >= parts_.size()) Short();
            off_ = 0;
        }
    }
    [[noreturn]] void Short() { throw FormatError(what_ + " ends in the middle of a text"); }

    std::vector<Part> parts_;
    std::vector<size_t> from_;
    size_t part_ = 0;
    size_t off_ = 0;
    std::string what_;
};

// A unicode string inside one record (LABEL, RSTRING, FORMAT, sheet names):
// count of `count_bytes`, flag byte, characters.
std::string RecordString(const Record& r, size_t at, size_t count_bytes, std::u16string& units) {
    if (r.len < at + count_bytes + 1) TooShort(r);
    const size_t count = count_bytes == 1 ? r.data[at] : Le16(r.data + at);
    const uint8_t flags = r.data[at + count_bytes];
    const size_t start = at + count_bytes + 1;
    size_t skip = 0;  // rich-text run count and phonetic size come before the characters
    if (flags & 0x08) skip += 2;
    if (flags & 0x04) skip += 4;
    const size_t unit = (flags & 0x01) ? 2 : 1;
    if (r.len < start + skip + count * unit) TooShort(r);
    const unsigned char* p = r.data + start + skip;
    std::string out;
    if (unit == 1) {
        AppendLatin1AsUtf8(out, p, count);
    } else {
        units.resize(count);
        for (size_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(Le16(p + 2 * i));
        AppendUtf16AsUtf8(out, units.data(), count);
    }
    return out;
}

// Number formats that show a date: the built-in ones and format strings with
// day, month or year codes (time-only formats are shown as numbers).
bool IsBuiltInDateFormat(uint16_t id) {
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

bool IsDateFormatString(const std::string& f) {
    bool y = false, d = false, m = false, h = false, s = false;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"') {  // quoted literal
            const size_t end = f.find('"', i + 1);
            if (end == std::string::npos) break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {  // escaped, spacing or fill character
            ++i;
        } else if (c == '[') {  // colour, condition, locale or elapsed time
            const size_t end = f.find(']', i + 1);
            if (end == std::string::npos) break;
            const std::string inner = f.substr(i + 1, end - i - 1);
            if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 's' || inner[0] == 'S')) h = true;
            i = end;
        } else {
            switch (c) {
            case 'y': case 'Y': y = true; break;
            case 'd': case 'D': d = true; break;
            case 'm': case 'M': m = true; break;
            case 'h': case 'H': h = true; break;
            case 's': case 'S': s = true; break;
            default: break;
            }
        }
    }
    return y || d || (m && !h && !s);
}

struct Globals {
    std::vector<std::string> sst;
    std::vector<uint16_t> xf_format;             // number format of each XF
    std::unordered_map<uint16_t, bool> custom;   // FORMAT records: id -> is a date
    bool date1904 = false;
    struct SheetEntry {
        uint32_t offset;
        uint8_t kind;
        std::string name;
    };
    std::vector<SheetEntry> sheets;
    std::vector<bool> xf_is_date;
};

void CheckBof(const Record& r, uint16_t kind, const std::string& where) {
    if (r.id != BOF) throw FormatError(where + " does not begin with a BOF record");
    Need(r, 4);
    const uint16_t version = Le16(r.data);
    if (version == BiffVersion5 || (version == 0 && r.len < 16))
        throw FormatError("it is an Excel 5.0/95 workbook (BIFF5); only Excel 97 and later (BIFF8) workbooks can be read");
    if (version != BiffVersion8)
        throw FormatError("not an Excel 97 workbook (BIFF version 0x" + Hex4(version) + ")");
    const uint16_t got = Le16(r.data + 2);
    // Macro sheets (0x0040) hold cells like worksheets.
    if (got != kind && !(kind == SubstreamWorksheet && got == 0x0040))
        throw FormatError(where + " is of the wrong kind (0x" + Hex4(got) + ")");
}

void ReadSst(const Record& first, Stream& stream, Globals& g) {
    Pieces p(first, stream);
    p.U32();  // total references
    const uint32_t unique = p.U32();
    // Each string takes at least 3 bytes: never reserve more than the data can hold.
    g.sst.reserve(std::min<size_t>(unique, p.BytesLeft() / 3 + 1));
    std::u16string units;
    for (uint32_t i = 0; i < unique; ++i) {
        if (p.BytesLeft() == 0) break;  // some writers count more strings than they store
        const uint16_t count = p.U16();
        const uint8_t flags = p.U8();
        const uint16_t runs = (flags & 0x08) ? p.U16() : 0;
        const uint32_t phonetic = (flags & 0x04) ? p.U32() : 0;
        std::string text;
        p.Chars(count, flags, text, units);
        p.Skip(uint64_t{runs} * 4);  // formatting runs
        p.Skip(phonetic);            // phonetic (Far East) block
        g.sst.push_back(std::move(text));
    }
}

Globals ReadGlobals(Stream& stream) {
    Globals g;
    Record r;
    if (!stream.Next(r)) throw FormatError("the workbook stream is empty");
    CheckBof(r, SubstreamGlobals, "the workbook stream");
    std::u16string units;
    bool ended = false;
    while (!ended && stream.Next(r)) {
        switch (r.id) {
        case FILEPASS:
            throw FormatError("the workbook is encrypted (password protected); save it without a password first");
        case DATEMODE:
            Need(r, 2);
            g.date1904 = Le16(r.data) != 0;
            break;
        case FORMAT: {
            Need(r, 2);
            const uint16_t id = Le16(r.data);
            g.custom[id] = IsDateFormatString(RecordString(r, 2, 2, units));
            break;
        }
        case XF:
            Need(r, 4);
            g.xf_format.push_back(Le16(r.data + 2));
            break;
        case SST:
            Need(r, 8);
            ReadSst(r, stream, g);
            break;
        case BOUNDSHEET: {
            Need(r, 8);
            Globals::SheetEntry e;
            e.offset = Le32(r.data);
            e.kind = r.data[5];
            e.name = RecordString(r, 6, 1, units);
            g.sheets.push_back(std::move(e));
            break;
        }
        case BOF: {
            // An embedded substream (none is expected here): skip to its EOF.
            int depth = 1;
            while (depth > 0 && stream.Next(r)) depth += (r.id == BOF) - (r.id == EOF_);
            break;
        }
        case EOF_:
            ended = true;
            break;
        default:
            break;
        }
    }
    if (!ended) throw FormatError("the workbook stream is truncated (no end of the workbook globals)");
    g.xf_is_date.resize(g.xf_format.size());
    for (size_t i = 0; i < g.xf_format.size(); ++i) {
        const uint16_t f = g.xf_format[i];
        const auto it = g.custom.find(f);
        g.xf_is_date[i] = it != g.custom.end() ? it->second : IsBuiltInDateFormat(f);
    }
    return g;
}

class SheetReader {
public:
    SheetReader(const Globals& g, TWorksheet& sheet, Budget& budget, size_t expected_cells)
        : g_(g), cells_(sheet.RawCells()), budget_(budget) {
        cells_.reserve(std::min(expected_cells, MaxCells - std::min(MaxCells, budget.cells)));
    }

    void Read(Stream& stream) {
        Record r;
        std::u16string units;
        long pending_string = -1;  // the formula cell whose text the next STRING record holds
        while (stream.Next(r)) {
            switch (r.id) {
            case EOF_:
                return;
            case BOF: {  // an embedded chart or other substream: skipped whole
                int depth = 1;
                while (depth > 0 && stream.Next(r)) depth += (r.id == BOF) - (r.id == EOF_);
                if (depth > 0) Truncated();
                break;
            }
            case LABELSST: {
                Need(r, 10);
                const uint32_t index = Le32(r.data + 6);
                if (index >= g_.sst.size())
                    throw FormatError("a cell refers to shared string " + std::to_string(index) + " of " +
                                      std::to_string(g_.sst.size()) + " (record at offset " + std::to_string(r.pos) + ")");
                TCell& c = Add(r, Le16(r.data), Le16(r.data + 2));
                c.Kind = TCellKind::Text;
                CountText(g_.sst[index].size());
                c.Text = g_.sst[index];
                break;
            }
            case LABEL:
            case RSTRING: {
                Need(r, 6);
                std::string text = RecordString(r, 6, 2, units);
                TCell& c = Add(r, Le16(r.data), Le16(r.data + 2));
                c.Kind = TCellKind::Text;
                c.Text = std::move(text);
                break;
            }
            case NUMBER: {
                Need(r, 14);
                Number(r, Le16(r.data), Le16(r.data + 2), Le16(r.data + 4), LeDouble(r.data + 6));
                break;
            }
            case RK: {
                Need(r, 10);
                Number(r, Le16(r.data), Le16(r.data + 2), Le16(r.data + 4), RkValue(Le32(r.data + 6)));
                break;
            }
            case MULRK: {
                Need(r, 6);
                const uint16_t row = Le16(r.data);
                const uint16_t first = Le16(r.data + 2);
                const size_t n = (r.len - 6) / 6;
                for (size_t i = 0; i < n; ++i) {
                    const unsigned char* p = r.data + 4 + 6 * i;
                    Number(r, row, static_cast<uint32_t>(first + i), Le16(p), RkValue(Le32(p + 2)));
                }
                break;
            }
            case BLANK: {
                Need(r, 6);
                Add(r, Le16(r.data), Le16(r.data + 2));
                break;
            }
            case MULBLANK: {
                Need(r, 6);
                const uint16_t row = Le16(r.data);
                const uint16_t first = Le16(r.data + 2);
                const size_t n = (r.len - 6) / 2;
                for (size_t i = 0; i < n; ++i) Add(r, row, static_cast<uint32_t>(first + i));
                break;
            }
            case BOOLERR: {
                Need(r, 8);
                TCell& c = Add(r, Le16(r.data), Le16(r.data + 2));
                c.Kind = r.data[7] ? TCellKind::Error : TCellKind::Boolean;
                c.Number = r.data[7] ? r.data[6] : (r.data[6] ? 1 : 0);
                break;
            }
            case FORMULA: {
                Need(r, 20);
                const unsigned char* v = r.data + 6;
                if (Le16(v + 6) != 0xFFFF) {
                    Number(r, Le16(r.data), Le16(r.data + 2), Le16(r.data + 4), LeDouble(v));
                    cells_.back().IsFormula = true;
                    break;
                }
                TCell& c = Add(r, Le16(r.data), Le16(r.data + 2));
                c.IsFormula = true;
                switch (v[0]) {
                case 0:  // text, in the STRING record that follows
                    c.Kind = TCellKind::Text;
                    pending_string = static_cast<long>(cells_.size()) - 1;
                    break;
                case 1:
                    c.Kind = TCellKind::Boolean;
                    c.Number = v[2] ? 1 : 0;
                    break;
                case 2:
                    c.Kind = TCellKind::Error;
                    c.Number = v[2];
                    break;
                default:  // empty text
                    c.Kind = TCellKind::Text;
                    break;
                }
                continue;  // keeps pending_string for the STRING record
            }
            case STRING: {
                Pieces p(r, stream);
                const uint16_t count = p.U16();
                const uint8_t flags = p.U8();
                std::string text;
                p.Chars(count, flags, text, units);
                if (pending_string >= 0) cells_[static_cast<size_t>(pending_string)].Text = std::move(text);
                break;
            }
            default:
                // Shared formula, array and table records sit between a
                // FORMULA and its STRING; other records end the wait.
                if (r.id == 0x04BC || r.id == 0x0221 || r.id == 0x0236) continue;
                break;
            }
            pending_string = -1;
        }
        Truncated();
    }

private:
    [[noreturn]] static void Truncated() {
        throw FormatError("the workbook stream is truncated (a sheet has no end)");
    }

    void CountText(size_t bytes) {
        budget_.text_bytes += bytes;
        if (budget_.text_bytes > MaxTextBytes) throw FormatError("the workbook holds too much text");
    }

    TCell& Add(const Record& r, uint32_t row, uint32_t col) {
        if (col >= MaxSheetCols)
            throw FormatError("a cell lies beyond column 256 (record 0x" + Hex4(r.id) + " at offset " +
                              std::to_string(r.pos) + ")");
        if (++budget_.cells > MaxCells) throw FormatError("the workbook has too many cells");
        TCell& c = cells_.emplace_back();
        c.Row = row;
        c.Col = static_cast<uint16_t>(col);
        return c;
    }

    void Number(const Record& r, uint32_t row, uint32_t col, uint16_t xf, double value) {
        TCell& c = Add(r, row, col);
        c.Kind = TCellKind::Number;
        c.IsDate = xf < g_.xf_is_date.size() && g_.xf_is_date[xf];
        // Dates of the 1904 date system are kept as days of the 1900 system.
        c.Number = (c.IsDate && g_.date1904) ? value + 1462 : value;
    }

    const Globals& g_;
    std::vector<TCell>& cells_;
    Budget& budget_;
};

}  // namespace

std::vector<std::unique_ptr<TWorksheet>> ParseWorkbookStream(std::string_view bytes) {
    Stream stream(bytes);
    const Globals g = ReadGlobals(stream);
    std::vector<std::unique_ptr<TWorksheet>> sheets;
    Budget budget;
    // Where each sheet ends at the latest, for an estimate of its cells (a cell
    // record takes 10 bytes or more).
    std::vector<uint32_t> starts;
    for (const auto& e : g.sheets) starts.push_back(e.offset);
    std::sort(starts.begin(), starts.end());
    for (const auto& e : g.sheets) {
        // Worksheets and macro sheets hold cells; chart sheets and VBA modules are left out.
        if (e.kind != 0x00 && e.kind != 0x01) continue;
        if (e.offset >= stream.Size())
            throw FormatError("the sheet \"" + e.name + "\" lies outside the workbook stream");
        stream.Seek(e.offset);
        Record r;
        stream.Next(r);
        CheckBof(r, SubstreamWorksheet, "the sheet \"" + e.name + "\"");
        auto sheet = std::make_unique<TWorksheet>(e.name);
        const auto next = std::upper_bound(starts.begin(), starts.end(), e.offset);
        const size_t extent = (next == starts.end() ? stream.Size() : *next) - e.offset;
        SheetReader(g, *sheet, budget, extent / 12).Read(stream);
        sheet->Normalize();
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

}  // namespace pbx::workbook_detail
