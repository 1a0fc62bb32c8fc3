/*
 * Converts text between a single-byte code page and UTF-8 through two lookup tables, one for each
 * direction. The tables are made by decoding all 256 byte values once, either on first use or when
 * the code page is set. Name and table live in one process-wide state behind a mutex. A conversion
 * takes its own shared pointer to the table, so a change of code page does not affect a conversion
 * already running.
 */
#include "tables/ansi_codepage.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "tables/codepage_convert.h"

namespace pbx {

namespace {

// The characters of one code page: byte -> code point and back.
struct TCodePageMap {
    std::array<uint32_t, 256> ToUnicode{};
    // Holds one byte per character. Entries are added with emplace, which keeps the first, so the
    // order of filling decides which byte wins.
    std::unordered_map<uint32_t, uint8_t> FromUnicode;
};

// The code point of a UTF-8 sequence that is exactly one character; -1 otherwise.
long SingleCodePoint(const char* utf8, size_t n) {
    if (n == 0) return -1;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    // A continuation byte in first place gives length 0, which cannot equal n here and so is
    // refused.
    size_t len = s[0] < 0x80 ? 1 : s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 0;
    if (len != n) return -1;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E2 82 AC gives 2, then 0x82, then 0x20AC.
    long cp = len == 1 ? s[0] : s[0] & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (s[i] & 0x3F);
    return cp;
}

std::shared_ptr<const TCodePageMap> BuildMap(const std::string& name) {
    const std::unique_ptr<TCodePageConverter> converter = TCodePageConverter::Open(name);
    if (!converter) throw std::invalid_argument("Unknown code page " + name);
    auto map = std::make_shared<TCodePageMap>();
    std::array<bool, 256> defined{};
    for (int b = 0; b < 256; ++b) {
        std::string out;
        long cp = -1;
        if (converter->Decode(std::string(1, static_cast<char>(b)), out) == TCodePageConverter::TDecode::Converted)
            cp = SingleCodePoint(out.data(), out.size());
        defined[b] = cp >= 0;
        // An undefined byte stands for its own value, so the table has an entry for each byte.
        map->ToUnicode[b] = cp >= 0 ? static_cast<uint32_t>(cp) : static_cast<uint32_t>(b);
    }
    // Defined bytes go in first. If two of them decode to the same character, the lower byte is
    // the one written back.
    for (int b = 0; b < 256; ++b)
        if (defined[b]) map->FromUnicode.emplace(map->ToUnicode[b], static_cast<uint8_t>(b));
    // Undefined bytes take their control character unless a defined byte has it.
    for (int b = 0; b < 256; ++b)
        if (!defined[b]) map->FromUnicode.emplace(map->ToUnicode[b], static_cast<uint8_t>(b));
    return map;
}

struct TCodePageState {
    std::mutex Lock;
    std::string Name = "CP1252";
    // Null until the first conversion or SetAnsiCodePage.
    std::shared_ptr<const TCodePageMap> Map;
};

TCodePageState& State() {
    static TCodePageState state;
    return state;
}

std::shared_ptr<const TCodePageMap> CurrentMap() {
    TCodePageState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    // Built under the lock, so threads arriving together build it once. If BuildMap throws, Map
    // stays null and the next call tries again.
    if (!s.Map) s.Map = BuildMap(s.Name);
    return s.Map;
}

// Each continuation byte carries 6 bits: 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The next character of UTF-8 text at i: its code point and length; false for
// a malformed sequence (stray continuation, overlong, surrogate, cut short).
bool NextCodePoint(const std::string& s, size_t i, uint32_t& cp, size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        len = 1;
        return true;
    }
    // C0 and C1 could only start overlong forms, and lead bytes above F4 would exceed U+10FFFF, so
    // they get length 0.
    len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? (c < 0xF0 ? 3 : 0) : c >= 0xC2 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return false;
    cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Smallest code point allowed for each length. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp >= least[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Converts; stops at the first character the code page cannot hold unless a
// replacement is given.
bool Convert(const std::string& utf8, std::string& ansi, std::string* bad, const char* replacement) {
    const std::shared_ptr<const TCodePageMap> map = CurrentMap();
    ansi.clear();
    ansi.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        size_t len = 1;
        if (!NextCodePoint(utf8, i, cp, len)) {
            if (!replacement) {
                // CodePageRefusal compares with this exact text, so both must change together.
                if (bad) *bad = "invalid UTF-8";
                ansi.clear();
                return false;
            }
            ansi += replacement;
            // Moves on by one byte only, so a cut-short E2 82 gives two replacements. A valid
            // character missing from the code page gives one.
            ++i;
            continue;
        }
        auto found = map->FromUnicode.find(cp);
        if (found == map->FromUnicode.end()) {
            if (!replacement) {
                if (bad) *bad = utf8.substr(i, len);
                ansi.clear();
                return false;
            }
            ansi += replacement;
        } else {
            ansi += static_cast<char>(found->second);
        }
        i += len;
    }
    return true;
}

}  // namespace

const std::string& AnsiCodePage() {
    TCodePageState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    return s.Name;
}

void SetAnsiCodePage(const std::string& name) {
    // Built before the lock is taken, so an unknown name throws while the old setting is still in
    // place.
    std::shared_ptr<const TCodePageMap> map = BuildMap(name);
    TCodePageState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    s.Name = name;
    s.Map = std::move(map);
}

std::string AnsiToUtf8(const std::string& ansi) {
    const std::shared_ptr<const TCodePageMap> map = CurrentMap();
    std::string out;
    out.reserve(ansi.size() * 2);
    // Without the cast, bytes from 0x80 up could be negative where char is signed and index
    // outside the table.
    for (char c : ansi) AppendUtf8(out, map->ToUnicode[static_cast<unsigned char>(c)]);
    return out;
}

bool TryUtf8ToAnsi(const std::string& utf8, std::string& ansi, std::string* bad) {
    return Convert(utf8, ansi, bad, nullptr);
}

std::string Utf8ToAnsi(const std::string& utf8) {
    std::string ansi;
    Convert(utf8, ansi, nullptr, "?");
    return ansi;
}

std::string CodePageRefusal(const std::string& bad) {
    if (bad == "invalid UTF-8") return "the text is not valid UTF-8";
    return "the code page " + AnsiCodePage() + " has no character '" + bad + "'";
}

}  // namespace pbx
