#pragma once
// The catalogue of the 46 flexible key functions the program knows, with their
// codes, display names, parameter kinds and formatter classes, and the text
// routines and fixed option lists the formatters share.
#include <array>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pbx {

class TFBFformat;
struct TFlexBtnFunction;
struct TTableRegistry;

// A list of texts: a pick list, a list of names.
using TStringList = std::vector<std::string>;

// The class reference of a formatter: makes a formatter for a catalogue entry
// that consults the tables of the registry.
using TFBFformatClass = std::unique_ptr<TFBFformat> (*)(const TFlexBtnFunction& function, TTableRegistry& tables);

// Parameter kinds, as bits of TFlexBtnFunction::Flags and as entries of a kinds list.
enum TFBFkind : int {
    fkNone = 0,
    fkR = 1,   // ring tone, in ParamB
    fkB = 2,   // byte parameter, ParamB
    fkW = 4,   // word parameter, ParamW
    fkE1 = 8,  // first number, Ext1
    fkE2 = 16, // second number, Ext2
};

// The kinds of a function's parameters 1..3 in their fixed order; unfilled places hold 0.
using TFBFkinds = std::array<int, 4>;

// One catalogue entry.
struct TFlexBtnFunction {
    int Code = 0;                       // record byte 0
    std::string Name;                   // display name, unique in the catalogue
    std::string FlagsText;              // kind letters, e.g. "R;W"
    int Flags = 0;                      // FlagsText as bits
    TFBFformatClass Formatter = nullptr; // none: TFBFformat itself
};

inline constexpr int FlexBtnFunctionCount = 46;

// The catalogue in its fixed order (the order of the function choice list).
// Built, with its Flags, on first use.
const std::array<TFlexBtnFunction, FlexBtnFunctionCount>& FlexBtnFunctions();

// The kind letters as bits: R 1, B 2, W 4, E1 8, E2 16, each optionally
// followed by one ";". Throws std::runtime_error "FlagsATointeger: <text>" on
// anything else.
int FlagsATointeger(std::string_view text);

// The kinds of parameters 1..3 (and a fourth place) in the order B, W, E1, E2, R;
// at most four.
TFBFkinds FlagsToKinds(int flags);

// The position 0..3 of kind in FlagsToKinds(flags), the last matching; -1 if none.
int IndexOfKind(int flags, int kind);

// The first entry with the code / the exact name; nullptr if none.
const TFlexBtnFunction* FindFunctionByCode(int code);
const TFlexBtnFunction* FindFunctionByName(std::string_view name);

// Function codes whose word parameter is a slot of the dial strings table.
inline constexpr int fcOneTouch = 16;
inline constexpr int fcISDNservice = 80;
inline bool UsesDialStringSlot(int code) { return code == fcOneTouch || code == fcISDNservice; }

// Clears the list, then adds the 46 names in catalogue order.
void FillFunctionNames(TStringList& list);

// The error of a text that is not an integer: "\"<text>\" is an invalid integer".
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& text);
};

// Decimal integer with an optional sign, as typed; false when it is not one or
// does not fit an int.
bool TryStrToInt(std::string_view text, int& value);
// As TryStrToInt, throwing EConvertError on failure.
int StrToInt(std::string_view text);

// The text after the last space, or the whole text when it has no space.
std::string LastWord(std::string_view text);

// -1 for the empty text; otherwise LastWord(text) as an integer, throwing
// EConvertError with that word when it is not one.
int NumberAfterLastSpace(std::string_view text);

// LastWord(text) is an integer within low..high.
bool IsIntInRange(std::string_view text, int low, int high);

// Not empty, and every character one of "0123456789#*[]TPF".
bool IsDialString(std::string_view text);

// A fixed option list: the entries and the value of entry 0 (entry k stands
// for value First + k).
struct TOptionList {
    int First = 0;
    std::span<const std::string_view> Items;
    int Count() const { return static_cast<int>(Items.size()); }
    // The text of value v; empty when v is outside the list.
    std::string Text(int v) const;
};

extern const TOptionList ParkModes;         // 1 "Automatic", 2 "Specific"
extern const TOptionList LogInModes;        // 0 "None", 1 "All", 2 "Incoming group"
extern const TOptionList TimeServiceModes;  // 0 "All" .. 3 "Day/Night"
extern const TOptionList RingDelays;        // 0 "Immediate" .. 7 "No rings"

// The value of the last entry equal to text; throws std::runtime_error
// "_IndexOfTableItem: <text>" when none is.
int _IndexOfTableItem(const TOptionList& options, std::string_view text);

// Adds entries 0..n-1 of the option list.
void AddTableItems(TStringList& list, const TOptionList& options, int n);

// Adds the format (one %d) applied to 1, 2, .. n.
void AddNumbered(TStringList& list, const char* format, int n);

// printf-style formatting of one integer / one text.
std::string FormatInt(const char* format, int value);
std::string FormatStr(const char* format, const std::string& value);

// Translatable texts.
inline constexpr const char* unknownfuncmsg = "* Unknown function *";
inline constexpr const char* groupextfmt_s = "Group %s";
inline constexpr const char* groupextfmt_d = "Group %d";

}  // namespace pbx
