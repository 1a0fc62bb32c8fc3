// TFBFformat: the formatter of every function without a class of its own, and
// the behaviour the subclasses inherit.
#include "flexbuttons/pbx_data_FlexBtns_formater.h"

#include <stdexcept>

#include "tables/number_reference.h"
#include "tables/pbx_data_FlexibleNumbering.h"

namespace pbx {

namespace {

// The split parts are thrown away; only the plan's ability to split the number counts. Without a
// numbering table no number passes.
bool IsNumberOfPlan(const TTableRegistry& tables, const std::string& number) {
    if (!tables.FlexNumber) return false;
    int entry = 0;
    std::string trailing;
    return tables.FlexNumber->SplitNumber(number, entry, trailing);
}

}  // namespace

// Tries the encodings themselves and discards the result in ref, so the answer matches what the
// encoders accept. The direct form needs only the numbering table; the extension reference needs
// the extension table as well.
bool IsStorableKeyNumber(const TTableRegistry& tables, const std::string& number, bool extensionOnly) {
    if (!tables.FlexNumber || number.empty()) return false;
    ByteString ref;
    if (!extensionOnly && EncodeNumberDirect(number, *tables.FlexNumber, ref)) return true;
    return tables.ExtParameters && EncodeExtensionRef(number, *tables.ExtParameters, *tables.FlexNumber, ref);
}

// The limit applies to the stored value, which for most kinds is one less than the number shown:
// "B 256" arrives as 255 and fits a byte, "B 257" arrives as 256 and throws, and "B 0" arrives as
// -1 and throws too.
int FieldValue(const std::string& text, int value, int max) {
    // The record field would keep only the low bits of a larger number.
    if (value < 0 || value > max)
        throw std::runtime_error("\"" + text + "\" is out of range (0.." + std::to_string(max) + " stored)");
    return value;
}

// Function and Tables are kept as references, so the catalogue entry and the registry must outlive
// the formatter. Kinds is derived from the flags once, here.
TFBFformat::TFBFformat(const TFlexBtnFunction& function, TTableRegistry& tables)
    : Function(function), Kinds(FlagsToKinds(function.Flags)), Tables(tables) {}

std::unique_ptr<TFBFformat> MakeFormatter(const TFlexBtnFunction& function, TTableRegistry& tables) {
    if (function.Formatter) return function.Formatter(function, tables);
    return std::make_unique<TFBFformat>(function, tables);
}

int TFBFformat::KindOf(int i) const { return i >= 0 && i < 3 ? Kinds[i] : fkNone; }

int TFBFformat::ParamOf(int kind) const {
    int i = IndexOfKind(Function.Flags, kind);
    return i <= 2 ? i : -1;  // a fourth kind has no parameter column
}

// Numbers are stored from 0 and shown from 1: ParamB 4 reads "Ring tone 05". Ring tones and plain
// B values share ParamB, so setting one overwrites the other.
std::string TFBFformat::GetParamText(TFBFbinData& rec, int i) {
    switch (KindOf(i)) {
        case fkR: return FormatInt("Ring tone %.2d", rec.ParamB + 1);
        case fkB: return "B " + std::to_string(rec.ParamB + 1);
        case fkW: return "W " + std::to_string(rec.ParamW + 1);
        case fkE1: return rec.Ext1;
        case fkE2: return rec.Ext2;
        default: return {};
    }
}

// Reverses GetParamText by reading just the number at the end, so "Ring tone 05" stores 4.
// Subclasses that change only the words before the number can therefore inherit this parser.
void TFBFformat::SetParamText(TFBFbinData& rec, int i, const std::string& text) {
    switch (KindOf(i)) {
        case fkR:
        case fkB: rec.ParamB = FieldValue(text, NumberAfterLastSpace(text) - 1, 255); break;
        case fkW: rec.ParamW = FieldValue(text, NumberAfterLastSpace(text) - 1, 65535); break;
        case fkE1: rec.Ext1 = LastWord(text); break;
        case fkE2: rec.Ext2 = LastWord(text); break;
        default: break;
    }
}

// Clear keeps the button number but wipes the label, so the label is carried across it. Locked is
// reset as well, because the old content is gone.
void TFBFformat::InitButton(TFBFbinData& rec) {
    std::string label = rec.BtnLabel;
    rec.Clear();
    rec.BtnLabel = label;
    rec.FuncCode = Function.Code;
}

// Sets flags for the ring tone and one number, E2 before E1. Other parameters keep the flag they
// came with, so an override calls this first and then sets the flags of its own kinds.
void TFBFformat::Validate(TStringBoolList& params) {
    int r = ParamOf(fkR);
    if (r >= 0) params.SetFlag(r, IsIntInRange(params.GetText(r), 1, 30));
    int e = ParamOf(fkE2);
    const bool second = e >= 0;
    if (e < 0) e = ParamOf(fkE1);
    // Beside the plan's test, the number must be one the key record can hold
    // ("SDN" keys point to an extension's record), or storing it would raise.
    if (e >= 0) {
        const std::string number = LastWord(params.GetText(e));
        params.SetFlag(e, IsNumberOfPlan(Tables, number) &&
                              IsStorableKeyNumber(Tables, number, second && Function.Code == 8));
    }
}

void TFBFformat::ParamChanged(TStringBoolList&, int) {}

int TFBFformat::ParamEditKind(const TStringBoolList&, int i) {
    switch (KindOf(i)) {
        case fkR:
        case fkB:
        case fkW: return 2;
        case fkE1:
        case fkE2: return 1;
        default: return 0;
    }
}

void TFBFformat::FillPickList(TStringList& list, int) { list.clear(); }

// Nothing to give back here: the base fields live in the record itself. TFBF_DialString overrides
// this because its key holds a slot in another table.
void TFBFformat::ReleaseButton(TFBFbinData&, const std::string&) {}

void TFBFformat::CloneButton(TFBFbinData&) {}

std::string TFBFformat::GetName() const { return Function.Name; }

int TFBFformat::GetFlags() const { return Function.Flags; }

void TFBFformat::ToStrings(TFBFbinData& rec, TStringBoolList& params) {
    params.Reset(true);
    for (int i = 0; i < 3; ++i) params.SetText(i, GetParamText(rec, i));
    params.SetText(3, rec.BtnLabel);
}

// Parameters are written in ascending order, and setting a mode can reset another field, as
// TFBF_CallPark does with ParamW. A mode must therefore come before the field it resets. If a text
// throws, the parameters before it are already written and the label is not.
void TFBFformat::FromStrings(const TStringBoolList& params, TFBFbinData& rec) {
    for (int i = 0; i < 3; ++i) SetParamText(rec, i, params.GetText(i));
    rec.BtnLabel = params.GetText(3);
}

void TFBFformat::FillRingTones(TStringList& list) { AddNumbered(list, "Ring tone %.2d", 30); }

// With an empty prefix, group numbers shrink to their two digits, such as "01" for group 1.
std::string IcdGroupPrefix(const TTableRegistry& tables) {
    return tables.FlexNumber ? tables.FlexNumber->LeadingDigits(22) : std::string();
}

}  // namespace pbx
