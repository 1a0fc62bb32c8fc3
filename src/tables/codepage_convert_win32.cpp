// Code pages through MultiByteToWideChar and WideCharToMultiByte. The names
// are those the Linux build takes from iconv ("CP1252", "WINDOWS-1251",
// "ISO-8859-2", ...), mapped to Windows' code page numbers.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/text_win32.h"
#include "tables/codepage_convert.h"

namespace pbx {

namespace {

struct TNamedCodePage {
    const char* Name;
    UINT Number;
};

// Names without a number in them, and the ISO names whose number differs.
constexpr TNamedCodePage Named[] = {
    {"UTF-8", CP_UTF8},        {"UTF8", CP_UTF8},        {"UTF-16", 1200},       {"UTF-16LE", 1200},
    {"UTF-16BE", 1201},        {"UCS-2", 1200},          {"UTF-32", 12000},      {"UTF-7", CP_UTF7},
    {"UCS-4", 12000},          {"UTF-32LE", 12000},      {"UTF-32BE", 12001},    {"UCS-2LE", 1200},
    {"US-ASCII", 20127},       {"ASCII", 20127},         {"ANSI_X3.4-1968", 20127}, {"LATIN1", 28591},
    {"LATIN2", 28592},         {"KOI8-R", 20866},        {"KOI8-U", 21866},      {"SHIFT_JIS", 932},
    {"SHIFT-JIS", 932},        {"SJIS", 932},            {"EUC-JP", 20932},      {"GBK", 936},
    {"GB2312", 936},           {"GB18030", 54936},       {"BIG5", 950},          {"EUC-KR", 949},
    {"MACINTOSH", 10000},      {"MAC", 10000},           {"ISO-8859-15", 28605}, {"ISO8859-15", 28605},
};

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char above 0x7F can be.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The number after a prefix ("CP1252" after "CP"); 0 when the rest is no number.
UINT NumberAfter(const std::string& name, const std::string& prefix) {
    // The `<=` also refuses the bare prefix, so "CP" alone gives 0 and `digits` below is not
    // empty.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string digits = name.substr(prefix.size());
    // At most five digits keeps atoi far from overflow: "CP1252" leaves "1252" and gives 1252,
    // while "CP123456" and "CP12A" give 0.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return static_cast<UINT>(std::atoi(digits.c_str()));
}

// Matches without regard to ASCII case, the table first, then the numbered prefixes. "iso-8859-2"
// becomes 28590 + 2 = 28592 and "windows-1251" becomes 1251. An ISO part outside 1 to 16 fits no
// later prefix either and ends as 0, unknown.
UINT CodePageNumber(const std::string& name) {
    const std::string upper = Upper(name);
    for (const auto& named : Named)
        if (upper == named.Name) return named.Number;
    for (const char* prefix : {"ISO-8859-", "ISO8859-", "ISO_8859-"})
        if (const UINT part = NumberAfter(upper, prefix); part >= 1 && part <= 16) return 28590 + part;
    for (const char* prefix : {"CP", "WINDOWS-", "IBM", "MS"})
        if (const UINT number = NumberAfter(upper, prefix)) return number;
    return 0;
}

class TWin32Converter : public TCodePageConverter {
public:
    explicit TWin32Converter(UINT codePage) : CodePage(codePage) {
        CPINFO info{};
        // When the call fails MaxCharSize stays 1, and no byte is then taken for the start of a
        // longer sequence.
        if (::GetCPInfo(codePage, &info)) MaxCharSize = info.MaxCharSize;
    }

    TDecode Decode(const std::string& bytes, std::string& utf8) override {
        utf8.clear();
        // MultiByteToWideChar fails on a length of zero, so empty input is answered before it.
        if (bytes.empty()) return TDecode::Converted;
        // Must come before the conversion: a lone lead byte is an error to the strict call below
        // and would be reported as Undefined.
        if (bytes.size() == 1 && StartsLongerSequence(static_cast<unsigned char>(bytes[0])))
            return TDecode::Incomplete;
        // The first call only measures. MB_ERR_INVALID_CHARS makes bad bytes an error instead of
        // letting them turn into a substitute character.
        const int n = ::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                            static_cast<int>(bytes.size()), nullptr, 0);
        if (n <= 0) return TDecode::Undefined;
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        ::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                              wide.data(), n);
        utf8 = Utf8FromWide(wide);
        return TDecode::Converted;
    }

    bool Encode(const std::string& utf8, std::string& bytes) override {
        bytes.clear();
        const std::wstring wide = WidePath(utf8);
        // No wide text is right only for an empty input; otherwise the UTF-8 could not be turned
        // into wide characters.
        if (wide.empty()) return utf8.empty();
        // UTF-8 and UTF-7 take neither flags nor the default-character check.
        const bool plain = CodePage == CP_UTF8 || CodePage == CP_UTF7;
        BOOL usedDefault = FALSE;
        // Without this flag Windows swaps in look-alikes, such as L for Ł in CP1252, and a
        // character without a byte would pass as encodable.
        const DWORD flags = plain ? 0 : WC_NO_BEST_FIT_CHARS;
        const int n = ::WideCharToMultiByte(CodePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                            nullptr, plain ? nullptr : &usedDefault);
        // The measuring call already tells whether the default character was needed, so a refused
        // text leaves `bytes` empty.
        if (n <= 0 || usedDefault) return false;
        bytes.assign(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(CodePage, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr,
                              nullptr);
        return true;
    }

private:
    bool StartsLongerSequence(unsigned char b) const {
        // ASCII bytes and single-byte code pages need no lookup.
        if (MaxCharSize <= 1 || b < 0x80) return false;
        // IsDBCSLeadByteEx knows double-byte pages, not UTF-8, so its lead bytes are tested by
        // range: 0x80 to 0xC1 and 0xF5 upwards start no valid sequence.
        if (CodePage == CP_UTF8) return b >= 0xC2 && b <= 0xF4;
        return ::IsDBCSLeadByteEx(CodePage, b) != 0;
    }

    UINT CodePage;
    UINT MaxCharSize = 1;
};

// UTF-16 and UTF-32: code pages Windows knows that its byte conversion does
// not take; every character of them is more than one byte.
class TWideUnicode : public TCodePageConverter {
public:
    TDecode Decode(const std::string&, std::string& utf8) override {
        utf8.clear();
        // The answer is the same for whatever bytes come in, even none, where TWin32Converter
        // reports Converted.
        return TDecode::Incomplete;
    }
    bool Encode(const std::string&, std::string& bytes) override {
        bytes.clear();
        return false;
    }
};

}  // namespace

std::unique_ptr<TCodePageConverter> TCodePageConverter::Open(const std::string& name) {
    const UINT number = CodePageNumber(name);
    // Tested before IsValidCodePage, so these four open whatever that call says about them.
    if (number == 1200 || number == 1201 || number == 12000 || number == 12001) return std::make_unique<TWideUnicode>();
    // 0 means CodePageNumber did not know the name. To Windows 0 is CP_ACP, the system's default
    // ANSI page, so it must not be passed on as a number.
    if (number == 0 || !::IsValidCodePage(number)) return nullptr;
    return std::make_unique<TWin32Converter>(number);
}

}  // namespace pbx
