/*
 * Builds the table of key functions once, from constant rows, and answers lookups on it by code or
 * name; it also converts parameter kinds, option texts and numbers between text and value. The
 * kind letters of a row become bits while the table is built, and FlagsToKinds spreads such bits
 * into the ordered list whose positions IndexOfKind reports. Integer reading rests on TryStrToInt:
 * StrToInt adds the exception, while NumberAfterLastSpace and IsIntInRange first cut the text down
 * with LastWord.
 */
#include "flexbuttons/button_functions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "flexbuttons/pbx_data_FlexBtns_formater.h"

namespace pbx {

namespace {

// Each instantiation has the signature of TFBFformatClass, so a row can name a formatter class as
// a plain function pointer.
template <class T>
std::unique_ptr<TFBFformat> Make(const TFlexBtnFunction& function, TTableRegistry& tables) {
    return std::make_unique<T>(function, tables);
}

// Holds pointers only, which lets the table be constexpr; BuildCatalogue copies the texts into the
// std::string members of TFlexBtnFunction.
struct CatalogueRow {
    int Code;
    const char* Name;
    const char* Kinds;
    TFBFformatClass Formatter;
};

// The fixed order is the order of the function choice list.
constexpr CatalogueRow Catalogue[FlexBtnFunctionCount] = {
    {0, "Not stored", "", nullptr},
    {5, "Loop CO", "R", Make<TFBF_RingTone>},
    {3, "Single CO", "R;W", Make<TFBF_SingleCO>},
    {4, "Group CO", "R;W", Make<TFBF_GroupCO>},
    {17, "DSS", "E1", nullptr},
    {16, "One touch", "W", Make<TFBF_DialString>},
    {2, "ICD Group", "R;E1", Make<TFBF_GroupAsExt>},
    {128, "Message waiting", "E1", nullptr},
    {32, "FWD/DND (both)", "", nullptr},
    {33, "FWD/DND (external)", "", nullptr},
    {34, "FWD/DND (internal)", "", nullptr},
    {35, "Group FWD (both)", "B", Make<TFBF_GroupAsInt>},
    {36, "Group FWD (external)", "B", Make<TFBF_GroupAsInt>},
    {37, "Group FWD (internal)", "B", Make<TFBF_GroupAsInt>},
    {129, "Account", "", nullptr},
    {48, "Conference", "", nullptr},
    {67, "Terminate", "", nullptr},
    {68, "EFA", "", nullptr},
    {161, "Charge", "", nullptr},
    {50, "Call park", "B;W", Make<TFBF_CallPark>},
    {160, "Call log", "E1", Make<TFBF_GroupAsExt>},
    {145, "Log-in/Log-out", "B;E1", Make<TFBF_LogInOut>},
    {131, "Hurry-up", "E1", Make<TFBF_GroupAsExt>},
    {146, "Wrap-up", "", nullptr},
    {162, "System alarm", "", nullptr},
    {144, "Time service", "B;W", Make<TFBF_TimeService>},
    {64, "Answer", "", nullptr},
    {66, "Release", "", nullptr},
    {38, "TRS Level Change", "B", Make<TFBF_TRSlevel>},
    {80, "ISDN service", "W", Make<TFBF_DialString>},
    {147, "CLIR", "", nullptr},
    {148, "COLR", "", nullptr},
    {81, "ISDN Hold", "", nullptr},
    {149, "Headset", "", nullptr},
    {150, "Time service - Automatic/Manual", "W", Make<TFBF_TimeSrvAutoMan>},
    {114, "Check In", "", nullptr},
    {115, "Check Out", "", nullptr},
    {116, "Cleaned up", "", nullptr},
    {97, "Two-way record", "E1", nullptr},
    {98, "Two-way transfer", "E1", nullptr},
    {99, "LCS", "", nullptr},
    {96, "Voice mail transfer", "E1", nullptr},
    {21, "NDSS", "B", Make<TFBF_NDSS>},
    {135, "CTI", "", nullptr},
    {6, "PDN", "", nullptr},
    {8, "SDN", "R;W;E2", Make<TFBF_SDN>},
};

// The number of rows must equal FlexBtnFunctionCount: an extra row does not compile, but a missing
// one leaves a null Name, from which no std::string may be built.
std::array<TFlexBtnFunction, FlexBtnFunctionCount> BuildCatalogue() {
    std::array<TFlexBtnFunction, FlexBtnFunctionCount> result;
    for (int i = 0; i < FlexBtnFunctionCount; ++i) {
        const CatalogueRow& row = Catalogue[i];
        // The bits are derived from the letters here, so the two cannot disagree: "R;W" gives 1 |
        // 4 = 5. A wrong letter in a row throws on the first use of the catalogue.
        result[i] = TFlexBtnFunction{row.Code, row.Name, row.Kinds, FlagsATointeger(row.Kinds), row.Formatter};
    }
    return result;
}

// In these four arrays the position of a text decides its value, so reordering or inserting
// entries changes what stored values mean. The option lists below only view the arrays, which
// therefore need static lifetime.
constexpr std::string_view ParkModeItems[] = {"Automatic", "Specific"};
constexpr std::string_view LogInModeItems[] = {"None", "All", "Incoming group"};
constexpr std::string_view TimeServiceModeItems[] = {"All", "Day/Night/Break", "Day/Night/Lunch", "Day/Night"};
constexpr std::string_view RingDelayItems[] = {"Immediate", "1 ring", "2 ring", "3 ring",
                                               "4 ring",    "5 ring", "6 ring", "No rings"};

}  // namespace

// The local static is initialised by the first call, also when other static initialisers make that
// call. Its entries never move, so pointers from the Find functions stay valid until the program
// ends.
const std::array<TFlexBtnFunction, FlexBtnFunctionCount>& FlexBtnFunctions() {
    static const std::array<TFlexBtnFunction, FlexBtnFunctionCount> catalogue = BuildCatalogue();
    return catalogue;
}

// Empty text gives 0 and a repeated letter changes nothing, as bits are only ORed in.
int FlagsATointeger(std::string_view text) {
    int flags = 0;
    std::size_t i = 0;
    auto fail = [&]() { return std::runtime_error("FlagsATointeger: " + std::string(text)); };
    while (i < text.size()) {
        char c = text[i++];
        switch (c) {
            case 'R': flags |= fkR; break;
            case 'B': flags |= fkB; break;
            case 'W': flags |= fkW; break;
            case 'E':
                // Checked before the digit is read, so an "E" at the end throws instead of reading
                // past the view.
                if (i >= text.size()) throw fail();
                if (text[i] == '1') flags |= fkE1;
                else if (text[i] == '2') flags |= fkE2;
                else throw fail();
                ++i;
                break;
            default: throw fail();
        }
        // Skips a single separator, which may also be absent or trailing: "RB" and "R;" pass,
        // while "R;;B" throws at the second ";".
        if (i < text.size() && text[i] == ';') ++i;
    }
    return flags;
}

// Places are filled without gaps in the order of the loop, not of the letters: "R;W" (5) gives {4,
// 1, 0, 0}, the word first and the ring tone second.
TFBFkinds FlagsToKinds(int flags) {
    TFBFkinds kinds{0, 0, 0, 0};
    int n = 0;
    // Four places: with all five kinds set the last (R) has no place.
    for (int kind : {fkB, fkW, fkE1, fkE2, fkR})
        if ((flags & kind) && n < 4) kinds[n++] = kind;
    return kinds;
}

// With flags 5, fkR is found at 1 and fkB gives -1. Passing fkNone matches an unfilled place, so
// it yields 3 unless four kinds are set.
int IndexOfKind(int flags, int kind) {
    TFBFkinds kinds = FlagsToKinds(flags);
    for (int i = 3; i >= 0; --i)
        if (kinds[i] == kind) return i;
    return -1;
}

const TFlexBtnFunction* FindFunctionByCode(int code) {
    for (const TFlexBtnFunction& f : FlexBtnFunctions())
        if (f.Code == code) return &f;
    return nullptr;
}

const TFlexBtnFunction* FindFunctionByName(std::string_view name) {
    for (const TFlexBtnFunction& f : FlexBtnFunctions())
        if (f.Name == name) return &f;
    return nullptr;
}

void FillFunctionNames(TStringList& list) {
    list.clear();
    for (const TFlexBtnFunction& f : FlexBtnFunctions()) list.push_back(f.Name);
}

EConvertError::EConvertError(const std::string& text)
    : std::runtime_error("\"" + text + "\" is an invalid integer") {}

// Leaves value untouched on failure, so a caller may preset a default.
bool TryStrToInt(std::string_view text, int& value) {
    std::string_view s = text;
    bool plus = !s.empty() && s.front() == '+';  // from_chars takes "-" only
    if (plus) s.remove_prefix(1);
    // Without the second test "+-5" would be read as -5, since the plus is already removed and
    // from_chars accepts the minus.
    if (s.empty() || (plus && s.front() == '-')) return false;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Both checks are needed: ec reports no digits or overflow, and the end pointer catches
    // trailing characters, as in "12a".
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    value = v;
    return true;
}

int StrToInt(std::string_view text) {
    int v = 0;
    if (!TryStrToInt(text, v)) throw EConvertError(std::string(text));
    return v;
}

// Text ending in a space gives an empty word, which the integer readers reject.
std::string LastWord(std::string_view text) {
    std::size_t p = text.rfind(' ');
    return std::string(p == std::string_view::npos ? text : text.substr(p + 1));
}

int NumberAfterLastSpace(std::string_view text) {
    // Pick-list texts carry their number after the last space ("Park area 12");
    // a bare number counts the same, as it passes the same validation.
    if (text.empty()) return -1;
    // "Park area 12" gives 12, but "Park area " throws, because only wholly empty text counts as
    // -1.
    return StrToInt(LastWord(text));
}

bool IsIntInRange(std::string_view text, int low, int high) {
    int v = 0;
    // The order matters: v is compared only after the conversion succeeded, so text without a
    // number is out of range even when 0 is allowed.
    return TryStrToInt(LastWord(text), v) && low <= v && v <= high;
}

// Case counts: "T", "P" and "F" pass, their small letters do not.
bool IsDialString(std::string_view text) {
    constexpr std::string_view allowed = "0123456789#*[]TPF";
    if (text.empty()) return false;
    for (char c : text)
        if (allowed.find(c) == std::string_view::npos) return false;
    return true;
}

std::string TOptionList::Text(int v) const {
    // Turns the value into a position: ParkModes starts at 1, so 2 gives position 1, "Specific",
    // and 0 gives -1, hence empty text.
    int k = v - First;
    if (k < 0 || k >= Count()) return {};
    return std::string(Items[k]);
}

const TOptionList ParkModes{1, ParkModeItems};
const TOptionList LogInModes{0, LogInModeItems};
const TOptionList TimeServiceModes{0, TimeServiceModeItems};
const TOptionList RingDelays{0, RingDelayItems};

// The reverse of TOptionList::Text: "Specific" is at position 1 of ParkModes, so the result is 1 +
// 1 = 2.
int _IndexOfTableItem(const TOptionList& options, std::string_view text) {
    for (int k = options.Count() - 1; k >= 0; --k)
        if (options.Items[k] == text) return options.First + k;
    throw std::runtime_error("_IndexOfTableItem: " + std::string(text));
}

// Appends without clearing; an n beyond the list is cut to its length.
void AddTableItems(TStringList& list, const TOptionList& options, int n) {
    for (int k = 0; k < n && k < options.Count(); ++k) list.emplace_back(options.Items[k]);
}

// Numbers start at 1, so "Group %d" with n = 2 appends "Group 1" and "Group 2".
void AddNumbered(TStringList& list, const char* format, int n) {
    for (int k = 1; k <= n; ++k) list.push_back(FormatInt(format, k));
}

std::string FormatInt(const char* format, int value) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, format, value);
    if (n < 0) return {};
    // snprintf returns the full length even when it had to cut the text, so the length is capped
    // at the 127 characters the buffer can hold.
    return std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// Formats twice, first only to measure, so the length is not limited as in FormatInt. The extra
// byte takes the terminator and is removed again.
std::string FormatStr(const char* format, const std::string& value) {
    int n = std::snprintf(nullptr, 0, format, value.c_str());
    if (n < 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value.c_str());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace pbx
