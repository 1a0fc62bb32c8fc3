// The BIFF8 reader on records as real spreadsheet programs write them, its
// refusal of files it cannot read, the writer's records, and atomic saving.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/file_text.h"
#include "support/workbook_peers.h"
#include "views/list_of_stringlist.h"
#include "workbook/biff.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

namespace fs = std::filesystem;

// ---- A small BIFF8 builder for hand-made streams ----

std::string U8(unsigned v) { return std::string(1, static_cast<char>(v & 0xFF)); }
std::string U16(unsigned v) { return U8(v) + U8(v >> 8); }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string F64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}
std::string Wide(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += U16(c);
    return out;
}
std::string Rec(uint16_t id, const std::string& data) { return U16(id) + U16(static_cast<unsigned>(data.size())) + data; }
std::string Bof(uint16_t kind, uint16_t version = 0x0600) {
    return Rec(0x0809, U16(version) + U16(kind) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6));
}
std::string Eof() { return Rec(0x000A, ""); }
std::string Xf(uint16_t format) { return Rec(0x00E0, U16(0) + U16(format) + std::string(16, '\0')); }
std::string Format(uint16_t id, const std::string& code) {
    return Rec(0x041E, U16(id) + U16(static_cast<unsigned>(code.size())) + U8(0) + code);
}
std::string Cell(uint16_t row, uint16_t col, uint16_t xf = 0) { return U16(row) + U16(col) + U16(xf); }
std::string Label(uint16_t row, uint16_t col, const std::string& latin1) {
    return Rec(0x0204, Cell(row, col) + U16(static_cast<unsigned>(latin1.size())) + U8(0) + latin1);
}
std::string Number(uint16_t row, uint16_t col, double v, uint16_t xf = 0) { return Rec(0x0203, Cell(row, col, xf) + F64(v)); }
std::string LabelSst(uint16_t row, uint16_t col, uint32_t index) { return Rec(0x00FD, Cell(row, col) + U32(index)); }
std::string Formula(uint16_t row, uint16_t col, const std::string& result8) {
    return Rec(0x0006, Cell(row, col) + result8 + U16(0) + U32(0) + U16(3) + U8(0x1E) + U16(3));
}
std::string Special(unsigned kind, unsigned value = 0) { return U8(kind) + U8(0) + U8(value) + U8(0) + U16(0) + U16(0xFFFF); }

struct SheetSpec {
    std::string name;
    std::string records;  // between the sheet's BOF and EOF
    uint8_t kind = 0;
};

// A whole workbook stream: globals (BOF, body, BOUNDSHEETs, EOF), then the sheets.
std::string Stream(const std::string& globals_body, const std::vector<SheetSpec>& sheets, uint16_t version = 0x0600) {
    std::string g = Bof(0x0005, version) + globals_body;
    size_t bound_size = 0;
    for (const auto& s : sheets) bound_size += 4 + 8 + s.name.size();
    size_t offset = g.size() + bound_size + 4;
    std::string bodies;
    for (const auto& s : sheets) {
        g += Rec(0x0085, U32(static_cast<uint32_t>(offset)) + U8(0) + U8(s.kind) +
                             U8(static_cast<unsigned>(s.name.size())) + U8(0) + s.name);
        const std::string body = Bof(s.kind == 2 ? 0x0020 : 0x0010) + s.records + Eof();
        bodies += body;
        offset += body.size();
    }
    return g + Eof() + bodies;
}

std::string OleWith(const std::string& stream_name, const std::string& bytes) {
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    GsfOutput* child = gsf_outfile_new_child(ole, stream_name.c_str(), FALSE);
    gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    std::string out(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
                    static_cast<size_t>(gsf_output_size(memory)));
    g_object_unref(memory);
    return out;
}

std::string Xls(const std::string& stream) { return workbook_detail::BuildCompoundFile(stream); }

std::vector<TStringList> SheetRows(const TWorksheet& sheet) {
    TDoubleStringList l;
    ReadSheet(sheet, l);
    std::vector<TStringList> out;
    for (size_t i = 0; i < l.Count(); ++i) out.push_back(l.Row(i));
    return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// ---- Reading ----

TEST(WorkbookReader, CellRecordsAsSpreadsheetProgramsWriteThem) {
    // Number formats: built-in dates and times, custom formats.
    std::string globals = Format(164, "dd/mm/yyyy") + Format(165, "0.00") + Format(166, "[h]:mm") +
                          Format(167, "\"d\"0") + Format(168, "mmm") + Xf(0) + Xf(14) + Xf(164) + Xf(165) + Xf(166) +
                          Xf(167) + Xf(20) + Xf(168);
    // Shared strings: "ABCDEFGH" split after "ABCD", going on as UTF-16 after
    // the new flag byte; a rich-text string whose runs are split between
    // records; a string with a phonetic block; an empty string; a wide string.
    const std::string sst_head = U32(9) + U32(5);
    const std::string s0a = U16(8) + U8(0) + "ABCD";
    const std::string s0b = U8(1) + Wide(u"EFGH");
    const std::string s1 = U16(4) + U8(0x09) + U16(2) + Wide(u"Rich") + std::string(4, 'r');
    const std::string s1rest = std::string(4, 'r');
    const std::string s2 = U16(3) + U8(0x04) + U32(6) + "Pho" + std::string(6, 'p');
    const std::string s3 = U16(0) + U8(0);
    const std::string s4 = U16(2) + U8(1) + Wide(u"\u00e9\u260e");
    globals += Rec(0x00FC, sst_head + s0a) + Rec(0x003C, s0b + s1) + Rec(0x003C, s1rest + s2 + s3 + s4);

    auto rk_int = [](int v) { return U32((static_cast<uint32_t>(v) << 2) | 2); };
    uint64_t half_bits;
    const double half = 0.5;
    std::memcpy(&half_bits, &half, 8);
    const std::string cells =
        LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 2) + LabelSst(0, 3, 3) + LabelSst(0, 4, 4) +
        Label(1, 0, "Label \xE9") + Rec(0x00D6, Cell(1, 1) + U16(4) + U8(0) + "Rstr" + U16(1) + U32(0)) +
        Number(1, 2, 2.5) + Rec(0x027E, Cell(1, 3) + rk_int(7)) +
        Rec(0x027E, Cell(1, 4) + U32((1234u << 2) | 3)) +
        Rec(0x027E, Cell(1, 5) + U32(static_cast<uint32_t>(half_bits >> 32))) +
        Rec(0x00BD, U16(2) + U16(1) + U16(0) + rk_int(1) + U16(0) + rk_int(2) + U16(0) + rk_int(3) + U16(3)) +
        Rec(0x0201, Cell(2, 5)) +
        Formula(3, 0, F64(3)) + Formula(3, 1, Special(0)) + Rec(0x04BC, std::string(10, '\0')) +
        Rec(0x0207, U16(12) + U8(0) + "Formula") + Rec(0x003C, U8(0) + " text") +
        Formula(3, 2, Special(1, 1)) + Formula(3, 3, Special(2, 0x07)) + Formula(3, 4, Special(3)) +
        Rec(0x0205, Cell(4, 0) + U8(0) + U8(0)) + Rec(0x0205, Cell(4, 1) + U8(0x2A) + U8(1)) +
        Rec(0x00BE, U16(4) + U16(2) + U16(0) + U16(0) + U16(0) + U16(4)) +
        Number(5, 0, 41639, 1) + Number(5, 1, 41639.5, 2) + Number(5, 2, 41639, 3) + Number(5, 3, 1.5, 4) +
        Number(5, 4, 41639, 5) + Number(5, 5, 0.25, 6) + Number(5, 6, 5, 99) + Number(5, 7, 41639, 7) +
        Label(7, 0, "first") + Label(6, 0, "six") + Label(7, 0, "second") +
        // An embedded chart substream is skipped whole.
        Bof(0x0020) + Label(9, 9, "inside the chart") + Eof();
    const std::string stream = Stream(globals, {{"Cells", cells}, {"Chart", "", 2}, {"Second", Label(0, 0, "x")}});

    TWorkbook book;
    ASSERT_NO_THROW(book.ReadFromMemory(Xls(stream).data(), Xls(stream).size(), "cells.xls"));
    ASSERT_EQ(book.SheetCount(), 2u);  // the chart sheet is left out
    EXPECT_EQ(book.Sheet(0).Name(), "Cells");
    EXPECT_EQ(book.Sheet(1).Name(), "Second");
    const std::vector<TStringList> expected = {
        {"ABCDEFGH", "Rich", "Pho", "", "\xC3\xA9\xE2\x98\x8E"},
        {"Label \xC3\xA9", "Rstr", "2.5", "7", "12.34", "0.5"},
        {"", "1", "2", "3", "", ""},
        {"3", "Formula text", "TRUE", "#DIV/0!", ""},
        {"FALSE", "#N/A", "", "", ""},
        {"2013-12-31", "2013-12-31", "41639", "1.5", "41639", "0.25", "5", "2013-12-31"},
        {"six"},
        {"second"},
    };
    EXPECT_EQ(SheetRows(book.Sheet(0)), expected);
    EXPECT_EQ(book.Sheet(0).FindCell(2, 5)->Kind, TCellKind::Empty);
    EXPECT_EQ(book.Sheet(0).FindCell(3, 4)->Kind, TCellKind::Text);
}

TEST(WorkbookReader, DatesOfThe1904DateSystem) {
    const std::string globals = Rec(0x0022, U16(1)) + Xf(0) + Xf(14);
    const std::string stream = Stream(globals, {{"S", Number(0, 0, 40177, 1) + Number(0, 1, 40177, 0)}});
    const std::string xls = Xls(stream);
    TWorkbook book;
    book.ReadFromMemory(xls.data(), xls.size(), "1904.xls");
    EXPECT_EQ(SheetRows(book.Sheet(0)), (std::vector<TStringList>{{"2013-12-31", "40177"}}));
}

TEST(WorkbookReader, RefusesWhatItCannotReadAndChangesNothing) {
    const std::string good_sheet = LabelSst(0, 0, 0);
    const std::string sst = Rec(0x00FC, U32(1) + U32(1) + U16(1) + U8(0) + "a");
    const std::string raw_ok = Stream(sst, {{"S", good_sheet}});
    std::string cut_record = raw_ok;
    cut_record.resize(raw_ok.size() - 2);  // the last record runs past the end
    std::string no_globals_eof = Bof(0x0005) + sst;
    std::string off_bof = raw_ok;
    {
        // Point the sheet one byte past its BOF.
        const size_t at = raw_ok.find(std::string("\x85\x00", 2));
        uint32_t offset;
        std::memcpy(&offset, raw_ok.data() + at + 4, 4);
        const std::string bumped = U32(offset + 1);
        off_bof.replace(at + 4, 4, bumped);
    }
    std::string sheet_no_eof = raw_ok.substr(0, raw_ok.size() - 4);

    // A real workbook of ours, cut short.
    TWorkbook ours;
    for (int i = 0; i < 3; ++i) {
        TWorksheet& s = ours.AddSheet("S" + std::to_string(i));
        for (uint32_t r = 0; r < 300; ++r) s.WriteText(r, 0, "row " + std::to_string(r * 7 + i));
    }
    const std::string real = ours.WriteToMemory();
    // The root directory entry given a sibling.
    std::string root_sibling = real;
    {
        uint32_t sector;
        std::memcpy(&sector, real.data() + 0x30, 4);
        root_sibling.replace((sector + 1) * 512 + 0x44, 4, U32(1));
    }

    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty file", "", "empty"},
        {"text file", "#,Extension,Name,COS\n1,101,Reception,1\n", "no OLE2 compound file"},
        {"xlsx", std::string("PK\x03\x04", 4) + std::string(100, 'x'), "xlsx"},
        {"BIFF without compound file", raw_ok, "without compound file"},
        {"damaged compound file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\x7F'), "damaged"},
        {"no workbook stream", OleWith("Other", raw_ok), "no workbook stream"},
        {"Excel 5.0 Book stream", OleWith("Book", Stream(sst, {{"S", good_sheet}}, 0x0500)), "BIFF5"},
        {"BIFF5 BOF in Workbook", Xls(Stream("", {{"S", ""}}, 0x0500)), "BIFF5"},
        {"BIFF4", Xls(Stream("", {}, 0x0400)), "BIFF version 0x0400"},
        {"encrypted", Xls(Stream(Rec(0x002F, U16(1) + std::string(52, '\0')) + sst, {{"S", good_sheet}})), "encrypted"},
        {"record past the end", Xls(cut_record), "truncated"},
        {"globals without end", Xls(no_globals_eof), "truncated"},
        {"sheet without end", Xls(sheet_no_eof), "truncated"},
        {"shared string out of range", Xls(Stream(sst, {{"S", LabelSst(0, 0, 1)}})), "shared string 1 of 1"},
        {"sheet offset beyond the stream",
         Xls(Bof(0x0005) + Rec(0x0085, U32(100000) + U8(0) + U8(0) + U8(1) + U8(0) + "S") + Eof()), "outside"},
        {"sheet offset not at a BOF", Xls(off_bof), "BOF"},
        {"text longer than its records", Xls(Stream(Rec(0x00FC, U32(1) + U32(1) + U16(60000) + U8(0) + "abc"), {})),
         "middle of a text"},
        {"cell beyond column 256", Xls(Stream("", {{"S", Rec(0x00BE, U16(0) + U16(250) + std::string(20, '\0') + U16(259))}})),
         "column 256"},
        {"short cell record", Xls(Stream("", {{"S", Rec(0x0203, U16(0) + U16(0))}})), "too short"},
        {"real file cut in half", real.substr(0, real.size() / 2), "damaged"},
        {"root directory entry with a sibling", root_sibling, "siblings"},
        {"real file cut to its header", real.substr(0, 600), "damaged"},
    };
    for (const auto& c : cases) {
        TWorkbook book;
        book.AddSheet("Kept").WriteText(0, 0, "old");
        try {
            book.ReadFromMemory(c.bytes.data(), c.bytes.size(), "/some/folder/file.xls");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EWorkbookError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("\"/some/folder/file.xls\""), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
        }
        ASSERT_EQ(book.SheetCount(), 1u) << c.what;
        EXPECT_EQ(book.Sheet(0).ReadAsText(0, 0), "old") << c.what;
    }
}

TEST(WorkbookReader, CountsInTheFileDoNotMakeItAllocateOrRead) {
    // The SST claims 4 billion strings but holds one; a string claims rich-text
    // runs and a phonetic block far beyond the record.
    const std::string sst = Rec(0x00FC, U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U16(1) + U8(0) + "a");
    const std::string xls = Xls(Stream(sst, {{"S", LabelSst(0, 0, 0)}}));
    TWorkbook book;
    book.ReadFromMemory(xls.data(), xls.size(), "claims.xls");
    EXPECT_EQ(book.Sheet(0).ReadAsText(0, 0), "a");

    const std::string runs = Rec(0x00FC, U32(1) + U32(1) + U16(1) + U8(0x0C) + U16(0xFFFF) + U32(0xFFFFFFF0) + "a");
    const std::string xls2 = Xls(Stream(runs, {}));
    EXPECT_THROW(book.ReadFromMemory(xls2.data(), xls2.size(), "runs.xls"), EWorkbookError);
}

TEST(WorkbookReader, FileErrorsNameTheFile) {
    test::TempFolder temp;
    TWorkbook book;
    for (const std::string& path : {temp.File("missing.xls"), temp.Path()}) {
        try {
            book.ReadFromFile(path);
            ADD_FAILURE() << path;
        } catch (const EWorkbookError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
        }
    }
}

// ---- Writing ----

TEST(WorkbookWriter, WhatIsWrittenReadsBackTheSame) {
    TWorkbook book;
    TWorksheet& s = book.AddSheet("Mixed");
    const std::string texts[] = {"", "plain", "Caf\xC3\xA9", "\xE2\x98\x8E", "\xF0\x9F\x93\x9E emoji", "tab\there",
                                 std::string(20000, 'x'), "\xE4\xB8\xAD" + std::string(9000, 'y')};
    uint32_t r = 0;
    for (const auto& t : texts) s.WriteText(r++, 0, t);
    const double numbers[] = {0, 1, -1, 2.5, 1e300, -1e-300, 123456789012.0, 0.1};
    for (double n : numbers) s.WriteNumber(r++, 1, n);
    s.WriteText(r, 255, "last column");
    s.WriteText(65535, 0, "last row");
    s.SetCellFormat(0, 3, cfBold);  // an empty, formatted cell
    s.WriteText(0, 4, "not kept");
    s.WriteText(0, 4, "replaced");
    book.AddSheet("Empty");

    const std::string bytes = book.WriteToMemory();
    TWorkbook back;
    back.ReadFromMemory(bytes.data(), bytes.size(), "mem.xls");
    ASSERT_EQ(back.SheetCount(), 2u);
    EXPECT_EQ(back.Sheet(1).Name(), "Empty");
    EXPECT_TRUE(back.Sheet(1).Cells().empty());
    const TWorksheet& b = back.Sheet(0);
    ASSERT_EQ(b.Cells().size(), s.Cells().size());
    for (size_t i = 0; i < s.Cells().size(); ++i) {
        const TCell& w = s.Cells()[i];
        const TCell& g = b.Cells()[i];
        EXPECT_EQ(g.Row, w.Row);
        EXPECT_EQ(g.Col, w.Col);
        EXPECT_EQ(g.Kind, w.Kind);
        EXPECT_EQ(g.Text, w.Text) << w.Row;
        EXPECT_EQ(g.Number, w.Number);
    }
    EXPECT_EQ(b.ReadAsText(0, 4), "replaced");
    EXPECT_EQ(b.ReadAsText(65535, 0), "last row");
}

TEST(WorkbookWriter, TextsAreMendedWhereExcelWouldRefuseThem) {
    TWorkbook book;
    TWorksheet& s = book.AddSheet("S");
    s.WriteText(0, 0, std::string(40000, 'a'));                       // longer than a cell holds
    s.WriteText(1, 0, std::string(32766, 'a') + "\xF0\x9F\x93\x9E");  // the cut falls inside a pair
    s.WriteText(2, 0, "bad \xFF\xC3 utf-8");
    const std::string bytes = book.WriteToMemory();
    TWorkbook back;
    back.ReadFromMemory(bytes.data(), bytes.size(), "mem.xls");
    EXPECT_EQ(back.Sheet(0).ReadAsText(0, 0), std::string(32767, 'a'));
    EXPECT_EQ(back.Sheet(0).ReadAsText(1, 0), std::string(32766, 'a'));
    EXPECT_EQ(back.Sheet(0).ReadAsText(2, 0), "bad \xEF\xBF\xBD\xEF\xBF\xBD utf-8");
    EXPECT_THROW(s.WriteText(65536, 0, "x"), EWorkbookError);
    EXPECT_THROW(s.WriteNumber(0, 256, 1), EWorkbookError);
}

TEST(WorkbookWriter, SheetNamesFollowExcelsRules) {
    struct Case {
        const char* wanted;
        const char* used;
    } cases[] = {
        {"Extensions", "Extensions"},
        {"extensions", "extensions (2)"},
        {"Extensions", "Extensions (3)"},
        {"a/b\\c?d*e[f]g:h", "a_b_c_d_e_f_g_h"},
        {"'quoted'", "_quoted_"},
        {"", "Sheet"},
        {"History", "History (2)"},
        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901"},
        {"1234567890123456789012345678901xyz", "123456789012345678901234567 (2)"},
        {"Caf\xC3\xA9 \xE2\x98\x8E", "Caf\xC3\xA9 \xE2\x98\x8E"},
        {"101", "101"},
    };
    TWorkbook book;
    for (const auto& c : cases) EXPECT_EQ(book.AddSheet(c.wanted).Name(), c.used) << c.wanted;
    const std::string bytes = book.WriteToMemory();
    TWorkbook back;
    back.ReadFromMemory(bytes.data(), bytes.size(), "mem.xls");
    ASSERT_EQ(back.SheetCount(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(back.Sheet(i).Name(), cases[i].used);

    // A workbook without sheets is written with one empty sheet: Excel opens
    // no workbook without one.
    TWorkbook none;
    const std::string empty = none.WriteToMemory();
    back.ReadFromMemory(empty.data(), empty.size(), "empty.xls");
    ASSERT_EQ(back.SheetCount(), 1u);
    EXPECT_EQ(back.Sheet(0).Name(), "Sheet1");
}

// Walks the records of a stream: (offset, id, length).
std::vector<std::tuple<size_t, uint16_t, uint16_t>> Records(const std::string& s) {
    std::vector<std::tuple<size_t, uint16_t, uint16_t>> out;
    size_t p = 0;
    while (p + 4 <= s.size()) {
        const uint16_t id = static_cast<uint8_t>(s[p]) | (static_cast<uint8_t>(s[p + 1]) << 8);
        const uint16_t len = static_cast<uint8_t>(s[p + 2]) | (static_cast<uint8_t>(s[p + 3]) << 8);
        if (id == 0 && len == 0) break;  // the padding after the last EOF
        out.emplace_back(p, id, len);
        p += 4 + len;
    }
    return out;
}

TEST(WorkbookWriter, SharedStringsSplitIntoContinueRecordsWithAnIndex) {
    TWorkbook book;
    TWorksheet& s = book.AddSheet("S");
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back((i % 3 ? "text " : "\xE2\x98\x8E ") + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'p'));
    texts.push_back(std::string(9000, 'n'));
    for (size_t i = 0; i < texts.size(); ++i) s.WriteText(static_cast<uint32_t>(i), 0, texts[i]);
    s.WriteText(0, 1, texts[5]);  // used twice, stored once

    const std::string stream = workbook_detail::BuildWorkbookStream([&] {
        std::vector<std::unique_ptr<TWorksheet>> v;
        v.push_back(std::make_unique<TWorksheet>(s));
        return v;
    }());
    size_t continues = 0;
    std::string extsst;
    for (const auto& [pos, id, len] : Records(stream)) {
        EXPECT_LE(len, 8224u);
        if (id == 0x003C) ++continues;
        if (id == 0x00FF) extsst = stream.substr(pos + 4, len);
        if (id == 0x00FC) {
            EXPECT_EQ(std::memcmp(stream.data() + pos + 4, (U32(3002) + U32(3001)).data(), 8), 0);
        }
    }
    EXPECT_GE(continues, 5u);
    // EXTSST: every bucket points at the start of its first string.
    ASSERT_GE(extsst.size(), 2u);
    const unsigned dsst = static_cast<uint8_t>(extsst[0]) | (static_cast<uint8_t>(extsst[1]) << 8);
    EXPECT_GE(dsst, 8u);
    const size_t buckets = (extsst.size() - 2) / 8;
    EXPECT_EQ(buckets, (3001 + dsst - 1) / dsst);
    EXPECT_LE(buckets, 128u);
    for (size_t k = 0; k < buckets; ++k) {
        uint32_t ib;
        uint16_t cb;
        std::memcpy(&ib, extsst.data() + 2 + 8 * k, 4);
        std::memcpy(&cb, extsst.data() + 6 + 8 * k, 2);
        const uint16_t rec = static_cast<uint8_t>(stream[ib - cb]) | (static_cast<uint8_t>(stream[ib - cb + 1]) << 8);
        EXPECT_TRUE(rec == 0x00FC || rec == 0x003C) << k;
        // The count of UTF-16 units of string number k * dsst.
        const std::string& t = texts[k * dsst];
        size_t units = 0;
        for (unsigned char ch : t) units += (ch & 0xC0) != 0x80;
        const uint16_t cch = static_cast<uint8_t>(stream[ib]) | (static_cast<uint8_t>(stream[ib + 1]) << 8);
        EXPECT_EQ(cch, units) << k;
    }
    TWorkbook back;
    const std::string xls = Xls(stream);
    back.ReadFromMemory(xls.data(), xls.size(), "sst.xls");
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(back.Sheet(0).ReadAsText(static_cast<uint32_t>(i), 0), texts[i]);
}

// ---- Saving to files ----

TEST(WorkbookFiles, SavingReplacesTheFileWholeAndKeepsItsPermissions) {
    test::TempFolder temp;
    const std::string path = temp.File("PBX data 2013-12-31.xls");
    TWorkbook one;
    one.AddSheet("One").WriteText(0, 0, "first");
    one.WriteToFile(path);
    chmod(path.c_str(), 0640);
    TWorkbook two;
    two.AddSheet("Two").WriteText(0, 0, "second");
    two.WriteToFile(path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    TWorkbook back;
    back.ReadFromFile(path);
    EXPECT_EQ(back.Sheet(0).Name(), "Two");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator{}), 1);  // no temporary file left
}

TEST(WorkbookFiles, AFailedSaveNamesTheFileAndLeavesTheOldOne) {
    test::TempFolder temp;
    TWorkbook book;
    TWorksheet& s = book.AddSheet("Extensions");
    for (uint32_t r = 0; r < 2000; ++r) s.WriteText(r, 0, "row " + std::to_string(r));

    const std::string file = temp.File("plain file");
    WriteBytes(file, "a regular file");
    fs::create_directory(temp.File("folder.xls"));
    const std::string paths[] = {file + "/inside.xls",          // the parent is a regular file
                                 temp.File("folder.xls"),       // the target is a folder
                                 temp.File("missing/x.xls"),    // no such folder
                                 ""};
    for (const auto& path : paths) {
        try {
            book.WriteToFile(path);
            ADD_FAILURE() << path << ": no error";
        } catch (const EWorkbookError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(test::FileBytes(file), "a regular file");
    EXPECT_TRUE(fs::is_directory(temp.File("folder.xls")));

    // A write that fails midway (the file size limit, which binds root too)
    // leaves the old file as it was and no temporary file behind.
    const std::string target = temp.File("Extensions.xls");
    TWorkbook old;
    old.AddSheet("Old").WriteText(0, 0, "old");
    old.WriteToFile(target);
    const std::string before = test::FileBytes(target);
    ASSERT_GT(book.WriteToMemory().size(), 3 * before.size());
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = static_cast<rlim_t>(before.size() * 2);
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        try {
            book.WriteToFile(target);
        } catch (const EWorkbookError& e) {
            _exit(std::string(e.what()).find(target) != std::string::npos ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::FileBytes(target), before);
    for (const auto& e : fs::directory_iterator(temp.Path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace pbx
