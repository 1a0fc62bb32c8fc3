/*
 * Holds workbooks in memory as sheets of sorted cells, and turns cells into display text. Reading
 * unpacks the compound file's stream and parses it into new sheets, which replace the old ones
 * only after success; writing builds the stream from the sheets and wraps it in a compound file.
 * Cell lookups are binary searches, so they depend on the cells being in row, then column order.
 * The set of folded names must follow the sheet list, because it decides whether a new sheet name
 * is free.
 */
#include "workbook/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "workbook/biff.h"
#include "workbook/utf16.h"

namespace pbx {

using namespace workbook_detail;

namespace {

// Largest workbook file read; far above any workbook this program writes.
constexpr size_t MaxWorkbookFileSize = size_t{512} << 20;

void CheckPlace(uint32_t row, uint32_t col) {
    if (row >= MaxSheetRows || col >= MaxSheetCols)
        throw EWorkbookError("Cell (row " + std::to_string(row) + ", column " + std::to_string(col) +
                             ") lies outside the Excel 97 sheet (65536 rows, 256 columns)");
}

// Strict order by row, then column. Insertion and lookup both use it, so a change here changes the
// order of the whole cell list.
bool Before(const TCell& c, uint32_t row, uint32_t col) {
    return c.Row < row || (c.Row == row && c.Col < col);
}

std::string FoldName(std::string_view name) {
    std::string f(name);
    for (char& ch : f)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return f;
}

// The first `units` UTF-16 units of a name, never splitting a surrogate pair.
std::u16string CutUnits(std::u16string s, size_t units) {
    if (s.size() <= units) return s;
    if (units > 0 && s[units - 1] >= 0xD800 && s[units - 1] <= 0xDBFF) --units;
    s.resize(units);
    return s;
}

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    AppendUtf16AsUtf8(out, s.data(), s.size());
    return out;
}

}  // namespace

// ---- TWorksheet ----

TCell& TWorksheet::GetCell(uint32_t row, uint32_t col) {
    // Checked before anything is inserted, so a bad place leaves the sheet unchanged and the
    // column fits its 16-bit field. The returned reference points into the vector and may dangle
    // after the next insertion.
    CheckPlace(row, col);
    // Rows are nearly always written in order: appending is the usual case.
    if (cells_.empty() || Before(cells_.back(), row, col)) {
        TCell& c = cells_.emplace_back();
        c.Row = row;
        c.Col = static_cast<uint16_t>(col);
        return c;
    }
    // The 0 is a dummy search value; the comparison uses the captured row and column instead. The
    // result is either the wanted cell or the place where it must be inserted to keep the order.
    auto it = std::lower_bound(cells_.begin(), cells_.end(), 0,
                               [&](const TCell& c, int) { return Before(c, row, col); });
    if (it != cells_.end() && it->Row == row && it->Col == col) return *it;
    it = cells_.insert(it, TCell{});
    it->Row = row;
    it->Col = static_cast<uint16_t>(col);
    return *it;
}

void TWorksheet::WriteText(uint32_t row, uint32_t col, std::string_view utf8) {
    TCell& c = GetCell(row, col);
    // Format is left alone, so bold or fill set earlier survives a rewrite.
    c.Kind = TCellKind::Text;
    c.Text.assign(utf8);
    c.Number = 0;
    c.IsDate = false;
}

void TWorksheet::WriteNumber(uint32_t row, uint32_t col, double value) {
    TCell& c = GetCell(row, col);
    c.Kind = TCellKind::Number;
    c.Text.clear();
    c.Number = value;
    c.IsDate = false;
}

const TCell* TWorksheet::FindCell(uint32_t row, uint32_t col) const {
    auto it = std::lower_bound(cells_.begin(), cells_.end(), 0,
                               [&](const TCell& c, int) { return Before(c, row, col); });
    // The search may stop at the next later cell, so the place must be compared too. The pointer
    // is good only until the cell list changes.
    if (it != cells_.end() && it->Row == row && it->Col == col) return &*it;
    return nullptr;
}

std::string TWorksheet::ReadAsText(uint32_t row, uint32_t col) const {
    const TCell* c = FindCell(row, col);
    return c ? CellText(*c) : std::string();
}

void TWorksheet::Normalize() {
    auto less = [](const TCell& a, const TCell& b) { return Before(a, b.Row, b.Col); };
    if (std::is_sorted(cells_.begin(), cells_.end(), less)) return;
    std::stable_sort(cells_.begin(), cells_.end(), less);
    // Of several cells at one place the last one read wins.
    size_t out = 0;
    for (size_t i = 0; i < cells_.size(); ++i) {
        if (i + 1 < cells_.size() && cells_[i + 1].Row == cells_[i].Row && cells_[i + 1].Col == cells_[i].Col)
            continue;
        if (out != i) cells_[out] = std::move(cells_[i]);
        ++out;
    }
    cells_.resize(out);
}

// ---- TWorkbook ----

TWorkbook::TWorkbook() = default;
TWorkbook::~TWorkbook() = default;

void TWorkbook::Clear() {
    sheets_.clear();
    folded_names_.clear();
}

TWorksheet& TWorkbook::AddSheet(std::string_view wanted) {
    std::u16string name = Utf8ToUtf16(wanted);
    for (char16_t& ch : name) {
        if (ch < 0x20 || ch == u':' || ch == u'\\' || ch == u'/' || ch == u'?' || ch == u'*' || ch == u'[' ||
            ch == u']')
            ch = u'_';
    }
    // Cut before the apostrophe checks: the cut can leave an apostrophe at the end that stood
    // inside the longer name.
    name = CutUnits(std::move(name), MaxSheetNameLength);
    if (!name.empty() && name.front() == u'\'') name.front() = u'_';
    if (!name.empty() && name.back() == u'\'') name.back() = u'_';
    if (name.empty()) name = u"Sheet";

    std::string utf8 = ToUtf8(name);
    auto taken = [&](const std::string& n) {
        const std::string f = FoldName(n);
        return f == "history" || folded_names_.count(f) != 0;
    };
    // Each try starts again from name, so suffixes do not pile up. " (2)" takes 4 units and leaves
    // 27 of the 31 for the name; from 10 on the suffix takes 5 and leaves 26. "History" counts as
    // taken and becomes "History (2)".
    for (int k = 2; taken(utf8); ++k) {
        const std::u16string suffix = Utf8ToUtf16(" (" + std::to_string(k) + ")");
        utf8 = ToUtf8(CutUnits(name, MaxSheetNameLength - suffix.size()) + suffix);
    }
    // Must come before the next line, which moves utf8 away.
    folded_names_.insert(FoldName(utf8));
    sheets_.push_back(std::make_unique<TWorksheet>(std::move(utf8)));
    return *sheets_.back();
}

void TWorkbook::ReadFromFile(const std::string& path) {
    const TBuffer bytes = ReadWholeFile(path, MaxWorkbookFileSize);
    ReadFromMemory(bytes.data.get(), bytes.size, path);
}

void TWorkbook::ReadFromMemory(const void* data, size_t size, const std::string& name) {
    std::vector<std::unique_ptr<TWorksheet>> sheets;
    try {
        const TBuffer stream = ReadCompoundWorkbookStream(data, size);
        // Parsed into a local list, so an exception leaves the current sheets and names untouched.
        sheets = ParseWorkbookStream(stream.View());
    } catch (const FormatError& e) {
        throw EWorkbookError("Cannot read the workbook \"" + name + "\": " + e.what());
    } catch (const std::bad_alloc&) {
        throw EWorkbookError("Cannot read the workbook \"" + name + "\": not enough memory");
    }
    // Only a complete read replaces what the workbook held.
    Clear();
    // Names from the file are registered as well, so a sheet added later cannot repeat one of
    // them.
    for (auto& s : sheets) folded_names_.insert(FoldName(s->Name()));
    sheets_ = std::move(sheets);
}

ByteString TWorkbook::WriteToMemory() const {
    return BuildCompoundFile(BuildWorkbookStream(sheets_));
}

void TWorkbook::WriteToFile(const std::string& path) const {
    ByteString stream;
    try {
        // Built before the file is touched, so a sheet that cannot be encoded fails without any
        // writing.
        stream = BuildWorkbookStream(sheets_);
    } catch (const FormatError& e) {
        throw EWorkbookError("Cannot write the workbook \"" + path + "\": " + e.what());
    }
    WriteFileAtomically(path, [&](FILE* file) { WriteCompoundFile(stream, file); });
}

// ---- Text of cells ----

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01. With years starting in March, the leap day comes last and does
    // not shift the months before it.
    z += 719468;
    // One era is 400 years, or 146097 days. Subtracting 146096 makes the division round down for
    // negative z as well.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year within the era: the terms take out the leap days before dividing by 365. Day 0 has doe
    // 135080 and gives 369, which with era 4 is 1969.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0, and five of them span 153 days. For day 0, doy is 306, so mp is
    // 10 and d is 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added one: 1969
    // becomes 1970 for day 0.
    y = static_cast<int>(yy + (m <= 2));
}

// The date of an Excel serial day number in the 1900 date system, or false when
// it is none Excel shows as a date.
bool DateOfSerial(double serial, std::string& out) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(serial >= 1 && serial < 2958466)) return false;  // 1900-01-01 .. 9999-12-31
    // The fraction is the time of day and is dropped.
    const auto days = static_cast<long long>(std::floor(serial));
    if (days == 60) {  // Excel's 1900-02-29, a day that never was
        out = ShortDateText(1900, 2, 29);
        return true;
    }
    // Serial 1 is 1900-01-01; from 61 on the missing leap day shifts by one.
    const long long fromEpoch = days < 60 ? days - 25568 : days - 25569;  // 1970-01-01 = serial 25569
    int y;
    unsigned m, d;
    // Serial 59 arrives as -25509 and gives 1900-02-28; serial 61 arrives as -25508 and gives
    // 1900-03-01.
    CivilFromDays(fromEpoch, y, m, d);
    out = ShortDateText(y, m, d);
    return true;
}

const char* ErrorText(int code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR!";
    }
}

}  // namespace

std::string GeneralNumberText(double v) {
    // Must come first: the integer cast and the digit parsing below need a finite value.
    if (std::isnan(v) || std::isinf(v)) return "#NUM!";
    if (v == 0) return "0";  // also -0
    char buf[64];
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        return std::string(buf, r.ptr);
    }
    // Whole numbers from 1e15 on go through printf, since long long ends near 9.2e18. At most 21
    // digits and a sign fit the buffer.
    if (v == std::trunc(v) && std::fabs(v) < 1e21) {
        const int n = std::snprintf(buf, sizeof buf, "%.0f", v);
        return std::string(buf, static_cast<size_t>(n));
    }
    // Shortest digits that read back to the same double, laid out like Python's
    // repr: positional for exponents -4..15, scientific otherwise.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // 0.00125 arrives as "1.25e-03", which splits into the digits "125" and the exponent -3.
    std::string sci(buf, r.ptr);
    const size_t e = sci.find('e');
    std::string mant = sci.substr(0, e);
    const int exp = std::stoi(sci.substr(e + 1));
    std::string sign;
    if (mant[0] == '-') {
        sign = "-";
        mant.erase(0, 1);
    }
    std::string digits;
    for (char ch : mant)
        if (ch != '.') digits.push_back(ch);
    if (exp >= -4 && exp < 16) {
        std::string s;
        if (exp < 0) {
            // Exponent -3 puts two zeros after the point: "0." + "00" + "125".
            s = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
            s = digits + std::string(static_cast<size_t>(exp) + 1 - digits.size(), '0');
        } else {
            // The point goes after exp + 1 digits: 12.5 has digits "125" and exponent 1, giving
            // "12" and "5".
            s = digits.substr(0, static_cast<size_t>(exp) + 1) + "." + digits.substr(static_cast<size_t>(exp) + 1);
        }
        return sign + s;
    }
    // The exponent gets a sign and at least two digits: 0.00001 becomes "1e-05".
    std::string s = digits.substr(0, 1);
    if (digits.size() > 1) s += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    return sign + s + ebuf;
}

std::string ShortDateText(int year, unsigned month, unsigned day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year, month, day);
    return buf;
}

std::string ShortDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ShortDateText(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday));
}

std::string CellText(const TCell& c) {
    switch (c.Kind) {
    case TCellKind::Empty: return {};
    case TCellKind::Text: return c.Text;
    case TCellKind::Number: {
        std::string date;
        // A date-formatted number outside the date range, such as 0 or a negative, falls through
        // to its plain number text.
        if (c.IsDate && DateOfSerial(c.Number, date)) return date;
        return GeneralNumberText(c.Number);
    }
    case TCellKind::Boolean: return c.Number != 0 ? "TRUE" : "FALSE";
    case TCellKind::Error: return ErrorText(static_cast<int>(c.Number));
    }
    return {};
}

}  // namespace pbx
