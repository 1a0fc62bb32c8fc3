// Writes the BIFF8 "Workbook" stream: the globals (fonts, formats, palette,
// styles, sheet list, shared strings) and one substream per sheet.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "workbook/biff.h"
#include "workbook/biff_records.h"
#include "workbook/utf16.h"

namespace pbx::workbook_detail {

namespace {

using namespace biff;

// Longest cell text Excel keeps (UTF-16 units); longer texts are cut.
constexpr size_t MaxCellTextUnits = 32767;

// Palette entry turned into the header grey; 0x16 is the standard silver
// (C0C0C0), the standard colour nearest to E6E6E6 that a header would use.
constexpr uint8_t GreyIndex = 0x16;

// Cell XF numbers: 0..14 and 16..20 are style XFs, 15 is the default cell XF.
constexpr uint16_t XfDefault = 15;
constexpr uint16_t XfBoldGrey = 21;
constexpr uint16_t XfBold = 22;
constexpr uint16_t XfGrey = 23;

// Excel 97's standard palette, entries 8..63, as RGB.
constexpr uint32_t DefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

class Writer {
public:
    explicit Writer(ByteString& out) : out_(out) {}

    void U8(unsigned v) { out_.push_back(static_cast<char>(v & 0xFF)); }
    void U16(unsigned v) {
        const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
        out_.append(b, 2);
    }
    void U32(uint32_t v) {
        const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
        out_.append(b, 4);
    }
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
    }
    void Raw(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
    void Zeros(size_t n) { out_.append(n, '\0'); }

    // A record whose payload follows; End patches its length.
    void Begin(uint16_t id) {
        start_ = out_.size();
        U16(id);
        U16(0);
    }
    void End() {
        const size_t len = out_.size() - start_ - 4;
        out_[start_ + 2] = static_cast<char>(len & 0xFF);
        out_[start_ + 3] = static_cast<char>(len >> 8);
    }
    size_t Room() const { return MaxRecordData - (out_.size() - start_ - 4); }
    size_t RecordStart() const { return start_; }
    size_t Pos() const { return out_.size(); }

    // Small fixed records.
    void Rec16(uint16_t id, unsigned v) {
        U16(id);
        U16(2);
        U16(v);
    }
    void Rec0(uint16_t id) {
        U16(id);
        U16(0);
    }

    // A short unicode string (8-bit count) of an ASCII or Latin-1 text, or
    // UTF-16 when needed.
    void ShortString(const std::u16string& s) {
        bool wide = false;
        for (char16_t c : s) wide |= c > 0xFF;
        U8(static_cast<unsigned>(s.size()));
        U8(wide ? 1 : 0);
        for (char16_t c : s) wide ? U16(c) : U8(c);
    }

    ByteString& Out() { return out_; }

private:
    ByteString& out_;
    size_t start_ = 0;
};

// The characters of a text as BIFF8 stores them: 8-bit when every unit fits.
struct EncodedText {
    bool wide = false;
    std::string bytes;  // Latin-1 bytes, or UTF-16LE
    size_t units = 0;
};

EncodedText Encode(std::string_view utf8) {
    EncodedText e;
    bool ascii = utf8.size() <= MaxCellTextUnits;
    for (char ch : utf8) ascii &= static_cast<unsigned char>(ch) < 0x80;
    if (ascii) {
        e.bytes.assign(utf8);
        e.units = utf8.size();
        return e;
    }
    std::u16string u = Utf8ToUtf16(utf8);
    if (u.size() > MaxCellTextUnits) {
        size_t n = MaxCellTextUnits;
        if (u[n - 1] >= 0xD800 && u[n - 1] <= 0xDBFF) --n;
        u.resize(n);
    }
    e.units = u.size();
    for (char16_t c : u) e.wide |= c > 0xFF;
    if (e.wide) {
        e.bytes.resize(u.size() * 2);
        for (size_t i = 0; i < u.size(); ++i) {
            e.bytes[2 * i] = static_cast<char>(u[i] & 0xFF);
            e.bytes[2 * i + 1] = static_cast<char>(u[i] >> 8);
        }
    } else {
        e.bytes.resize(u.size());
        for (size_t i = 0; i < u.size(); ++i) e.bytes[i] = static_cast<char>(u[i]);
    }
    return e;
}

void WriteFont(Writer& w, bool bold) {
    static const std::u16string arial = u"Arial";
    w.Begin(FONT);
    w.U16(200);      // 10 pt, in twips
    w.U16(bold ? 0x0001 : 0);  // bold flag (older readers look at it beside the weight)
    w.U16(0x7FFF);   // automatic colour
    w.U16(bold ? 700 : 400);
    w.U16(0);        // no super/subscript
    w.U8(0);         // no underline
    w.U8(0);         // family
    w.U8(0);         // character set
    w.U8(0);
    w.ShortString(arial);
    w.End();
}

void WriteXf(Writer& w, uint16_t font, uint16_t format, bool style, uint8_t used, uint8_t fill_colour) {
    w.Begin(XF);
    w.U16(font);
    w.U16(format);
    w.U16(style ? 0xFFF5 : 0x0001);  // style XF without parent / locked cell XF of style 0
    w.U8(0x20);                      // aligned at the bottom
    w.U8(0);                         // no rotation
    w.U8(0);                         // no indent
    w.U8(used);                      // which attribute groups differ from the style
    w.U32(0);                        // no borders
    if (fill_colour != 0) {
        w.U32(uint32_t{1} << 26);            // solid fill pattern
        w.U16(fill_colour | (0x41u << 7));   // pattern colour, automatic background
    } else {
        w.U32(0);
        w.U16(0x40 | (0x41u << 7));
    }
    w.End();
}

void WriteGlobalsHead(Writer& w, size_t sheet_count) {
    w.Begin(BOF);
    w.U16(BiffVersion8);
    w.U16(SubstreamGlobals);
    w.U16(0x0DBB);
    w.U16(0x07CC);
    w.U32(0);
    w.U32(6);
    w.End();
    w.Rec16(0x00E1, 0x04B0);  // INTERFACEHDR
    w.Rec16(0x00C1, 0);       // MMS
    w.Rec0(0x00E2);           // INTERFACEEND
    w.Begin(0x005C);          // WRITEACCESS: the user name, blank-filled to 112 bytes
    {
        static const char user[] = "pbxprog";
        w.U16(sizeof user - 1);
        w.U8(0);
        w.Raw(user, sizeof user - 1);
        w.Out().append(112 - 3 - (sizeof user - 1), ' ');
    }
    w.End();
    w.Rec16(CODEPAGE, 1200);  // UTF-16
    w.Rec16(0x0161, 0);       // DSF
    // TABID: one id per sheet (it may need CONTINUE records for many sheets).
    {
        size_t left = sheet_count;
        uint16_t id = 1;
        uint16_t rec = 0x013D;
        while (left > 0 || rec == 0x013D) {
            const size_t n = std::min(left, MaxRecordData / 2);
            w.Begin(rec);
            for (size_t i = 0; i < n; ++i) w.U16(id++);
            w.End();
            left -= n;
            rec = CONTINUE;
        }
    }
    w.Rec16(0x009C, 14);      // FNGROUPCOUNT
    w.Rec16(0x0019, 0);       // WINDOWPROTECT
    w.Rec16(0x0012, 0);       // PROTECT
    w.Rec16(0x0013, 0);       // PASSWORD
    w.Rec16(0x01AF, 0);       // PROT4REV
    w.Rec16(0x01BC, 0);       // PROT4REVPASS
    w.Begin(WINDOW1);
    w.U16(0x0168);
    w.U16(0x001E);
    w.U16(0x4000);
    w.U16(0x2000);
    w.U16(0x0038);            // horizontal and vertical scroll bars, sheet tabs
    w.U16(0);                 // active sheet
    w.U16(0);                 // first visible tab
    w.U16(1);                 // one sheet selected
    w.U16(0x0258);            // tab bar width ratio
    w.End();
    w.Rec16(0x0040, 0);       // BACKUP
    w.Rec16(0x008D, 0);       // HIDEOBJ
    w.Rec16(DATEMODE, 0);     // 1900 date system
    w.Rec16(0x000E, 1);       // PRECISION: as shown
    w.Rec16(0x01B7, 0);       // REFRESHALL
    w.Rec16(0x00DA, 0);       // BOOKBOOL

    // Fonts 0..3 (number 4 is never used in BIFF), then the bold font, number 5.
    for (int i = 0; i < 4; ++i) WriteFont(w, false);
    WriteFont(w, true);

    // The 21 standard XFs: 0..14 style XFs, 15 the default cell XF, 16..20 the
    // comma, currency and percent styles; then ours.
    WriteXf(w, 0, 0, true, 0x00, 0);
    for (int i = 1; i <= 14; ++i) WriteXf(w, (i == 1 || i == 2) ? 1 : (i == 3 || i == 4) ? 2 : 0, 0, true, 0xF4, 0);
    WriteXf(w, 0, 0, false, 0x00, 0);
    const uint16_t style_formats[5] = {43, 41, 44, 42, 9};
    for (uint16_t f : style_formats) WriteXf(w, 1, f, true, 0xF8, 0);
    WriteXf(w, 5, 0, false, 0x48, GreyIndex);  // 21: bold on grey
    WriteXf(w, 5, 0, false, 0x08, 0);          // 22: bold
    WriteXf(w, 0, 0, false, 0x40, GreyIndex);  // 23: grey

    // Built-in styles: Normal, Comma, Comma [0], Currency, Currency [0], Percent.
    const uint8_t style_ids[6] = {0, 3, 6, 4, 7, 5};
    const uint16_t style_xfs[6] = {0, 16, 17, 18, 19, 20};
    for (int i = 0; i < 6; ++i) {
        w.Begin(STYLE);
        w.U16(0x8000 | style_xfs[i]);
        w.U8(style_ids[i]);
        w.U8(0xFF);
        w.End();
    }

    w.Begin(PALETTE);
    w.U16(56);
    for (int i = 0; i < 56; ++i) {
        const uint32_t rgb = (i + 8 == GreyIndex) ? 0xE6E6E6 : DefaultPalette[i];
        w.U8(rgb >> 16);
        w.U8(rgb >> 8);
        w.U8(rgb);
        w.U8(0);
    }
    w.End();
    w.Rec16(0x0160, 1);       // USESELFS
}

uint16_t XfOf(const TCell& c) {
    switch (c.Format & (cfBold | cfGreyFill)) {
    case cfBold | cfGreyFill: return XfBoldGrey;
    case cfBold: return XfBold;
    case cfGreyFill: return XfGrey;
    default: return XfDefault;
    }
}

void WriteSheet(Writer& w, const TWorksheet& sheet, bool first, const std::vector<uint32_t>& sst_index) {
    const auto& cells = sheet.Cells();
    w.Begin(BOF);
    w.U16(BiffVersion8);
    w.U16(SubstreamWorksheet);
    w.U16(0x0DBB);
    w.U16(0x07CC);
    w.U32(0);
    w.U32(6);
    w.End();
    w.Rec16(0x000D, 1);       // CALCMODE: automatic
    w.Rec16(0x000C, 100);     // CALCCOUNT
    w.Rec16(0x000F, 1);       // REFMODE: A1
    w.Rec16(0x0011, 0);       // ITERATION
    w.Begin(0x0010);          // DELTA
    w.F64(0.001);
    w.End();
    w.Rec16(0x005F, 1);       // SAVERECALC
    w.Rec16(0x002A, 0);       // PRINTHEADERS
    w.Rec16(0x002B, 0);       // PRINTGRIDLINES
    w.Rec16(0x0082, 1);       // GRIDSET
    w.Begin(0x0080);          // GUTS
    w.Zeros(8);
    w.End();
    w.Begin(0x0225);          // DEFAULTROWHEIGHT
    w.U16(0);
    w.U16(0x00FF);
    w.End();
    w.Rec16(0x0081, 0x04C1);  // WSBOOL
    w.Rec16(0x0055, 8);       // DEFCOLWIDTH

    uint16_t col_min = 0xFFFF, col_max = 0;
    for (const TCell& c : cells) {
        col_min = std::min(col_min, c.Col);
        col_max = std::max(col_max, c.Col);
    }
    w.Begin(DIMENSIONS);
    w.U32(cells.empty() ? 0 : cells.front().Row);
    w.U32(cells.empty() ? 0 : cells.back().Row + 1);
    w.U16(cells.empty() ? 0 : col_min);
    w.U16(cells.empty() ? 0 : col_max + 1);
    w.U16(0);
    w.End();

    // Blocks of up to 32 rows: the ROW records, then the cells of those rows.
    size_t i = 0;
    while (i < cells.size()) {
        const uint32_t block = cells[i].Row / 32;
        size_t end = i;
        while (end < cells.size() && cells[end].Row / 32 == block) ++end;
        for (size_t r = i; r < end;) {
            size_t q = r;
            while (q < end && cells[q].Row == cells[r].Row) ++q;
            w.U16(ROW);
            w.U16(16);
            w.U16(cells[r].Row);
            w.U16(cells[r].Col);
            w.U16(cells[q - 1].Col + 1u);
            w.U16(0x00FF);
            w.U32(0);
            w.U16(0x0100);
            w.U16(XfDefault);
            r = q;
        }
        for (size_t k = i; k < end; ++k) {
            const TCell& c = cells[k];
            const uint16_t xf = XfOf(c);
            // Record id and length, then the row, column and format every cell record starts with.
            auto CellHeader = [&](uint16_t id, unsigned length) {
                w.U16(id);
                w.U16(length);
                w.U16(c.Row);
                w.U16(c.Col);
                w.U16(xf);
            };
            switch (c.Kind) {
            case TCellKind::Text:
                CellHeader(LABELSST, 10);
                w.U32(sst_index[k]);
                break;
            case TCellKind::Number:
                CellHeader(NUMBER, 14);
                w.F64(c.Number);
                break;
            case TCellKind::Boolean:
            case TCellKind::Error:
                CellHeader(BOOLERR, 8);
                w.U8(static_cast<unsigned>(c.Number));
                w.U8(c.Kind == TCellKind::Error ? 1 : 0);
                break;
            case TCellKind::Empty:
                CellHeader(BLANK, 6);
                break;
            }
        }
        i = end;
    }

    w.Begin(WINDOW2);
    w.U16(first ? 0x06B6 : 0x00B6);  // grid, headers, zeros, outline; the first sheet selected and shown
    w.U16(0);
    w.U16(0);
    w.U16(64);                       // grid line colour: automatic
    w.U16(0);
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.End();
    w.Rec0(EOF_);
}

}  // namespace

ByteString BuildWorkbookStream(const std::vector<std::unique_ptr<TWorksheet>>& given) {
    // Excel opens no workbook without a sheet.
    std::vector<const TWorksheet*> sheets;
    TWorksheet placeholder("Sheet1");
    for (const auto& s : given) sheets.push_back(s.get());
    if (sheets.empty()) sheets.push_back(&placeholder);

    // Shared strings, numbered in the order of first use.
    std::vector<std::vector<uint32_t>> sst_index(sheets.size());
    std::vector<std::string_view> strings;
    std::unordered_map<std::string_view, uint32_t> index_of;
    uint32_t total_refs = 0;
    size_t cell_count = 0;
    for (size_t s = 0; s < sheets.size(); ++s) {
        const auto& cells = sheets[s]->Cells();
        cell_count += cells.size();
        sst_index[s].resize(cells.size());
        for (size_t k = 0; k < cells.size(); ++k) {
            if (cells[k].Kind != TCellKind::Text) continue;
            ++total_refs;
            auto [it, added] = index_of.try_emplace(cells[k].Text, static_cast<uint32_t>(strings.size()));
            if (added) strings.push_back(cells[k].Text);
            sst_index[s][k] = it->second;
        }
    }

    ByteString out;
    out.reserve(4096 + cell_count * 16 + sheets.size() * 256);
    Writer w(out);
    WriteGlobalsHead(w, sheets.size());

    std::vector<size_t> sheet_offset_at;
    for (const TWorksheet* s : sheets) {
        w.Begin(BOUNDSHEET);
        sheet_offset_at.push_back(w.Pos());
        w.U32(0);  // the sheet's BOF position, filled in below
        w.U8(0);   // visible
        w.U8(0);   // worksheet
        std::u16string name = Utf8ToUtf16(s->Name());
        if (name.size() > MaxSheetNameLength) name.resize(MaxSheetNameLength);
        w.ShortString(name);
        w.End();
    }
    w.Begin(0x008C);  // COUNTRY
    w.U16(1);
    w.U16(1);
    w.End();

    // SST: strings run on in CONTINUE records; a string's characters may be
    // split there, and the CONTINUE then begins with the string's flag byte.
    size_t dsst = 8;
    while ((strings.size() + dsst - 1) / dsst > 128) ++dsst;
    std::vector<std::pair<uint32_t, uint16_t>> buckets;
    w.Begin(SST);
    w.U32(total_refs);
    w.U32(static_cast<uint32_t>(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i) {
        const EncodedText e = Encode(strings[i]);
        const size_t unit = e.wide ? 2 : 1;
        if (w.Room() < 3 + (e.units ? unit : 0)) {
            w.End();
            w.Begin(CONTINUE);
        }
        if (i % dsst == 0)
            buckets.emplace_back(static_cast<uint32_t>(w.Pos()), static_cast<uint16_t>(w.Pos() - w.RecordStart()));
        w.U16(static_cast<unsigned>(e.units));
        w.U8(e.wide ? 1 : 0);
        size_t done = 0;
        while (done < e.units) {
            size_t n = std::min(e.units - done, w.Room() / unit);
            if (n == 0) {
                w.End();
                w.Begin(CONTINUE);
                w.U8(e.wide ? 1 : 0);
                continue;
            }
            w.Raw(e.bytes.data() + done * unit, n * unit);
            done += n;
        }
    }
    w.End();
    w.Begin(EXTSST);
    w.U16(static_cast<unsigned>(dsst));
    for (const auto& [pos, offset] : buckets) {
        w.U32(pos);
        w.U16(offset);
        w.U16(0);
    }
    w.End();
    w.Rec0(EOF_);

    for (size_t s = 0; s < sheets.size(); ++s) {
        const uint32_t at = static_cast<uint32_t>(out.size());
        for (int b = 0; b < 4; ++b) out[sheet_offset_at[s] + b] = static_cast<char>((at >> (8 * b)) & 0xFF);
        WriteSheet(w, *sheets[s], s == 0, sst_index[s]);
    }
    if (out.size() > 0xFFFFFFFFu) throw FormatError("the workbook is too large for the Excel 97 format");
    // Excel expects the workbook stream to be at least 4096 bytes long (kept out
    // of the compound file's small-block area); readers ignore what follows EOF.
    if (out.size() < 4096) out.resize(4096, '\0');
    return out;
}

}  // namespace pbx::workbook_detail
