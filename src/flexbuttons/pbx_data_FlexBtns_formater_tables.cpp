// The formatters whose parameters point into other tables: the NDSS key
// table, the dial strings, the ICD groups of the flexible numbering.
#include <stdexcept>

#include "flexbuttons/dial_string_slots.h"
#include "flexbuttons/pbx_data_FlexBtns_formater.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {

// ---- TFBF_NDSS

namespace {

// The number of key k; empty outside 1..KeyCount (record 0 is no key).
std::string NdssKeyNumber(const TTableRegistry& tables, int k) {
    const TNDSSkeyTable* ndss = tables.NDSSkeyTable;
    if (!ndss || k < 1 || k > ndss->KeyCount()) return {};
    return ndss->GetKeyNumber(k);
}

int NdssFindKey(const TTableRegistry& tables, const std::string& number) {
    return tables.NDSSkeyTable ? tables.NDSSkeyTable->FindKey(number) : -1;
}

}  // namespace

std::string TFBF_NDSS::GetParamText(TFBFbinData& rec, int i) {
    if (KindOf(i) == fkB) return NdssKeyNumber(Tables, rec.ParamB);
    return TFBFformat::GetParamText(rec, i);
}

void TFBF_NDSS::SetParamText(TFBFbinData& rec, int i, const std::string& text) {
    if (KindOf(i) != fkB) return TFBFformat::SetParamText(rec, i, text);
    if (text.empty()) return;
    int k = NdssFindKey(Tables, text);
    if (k >= 1) rec.ParamB = k;
}

void TFBF_NDSS::FillPickList(TStringList& list, int i) {
    list.clear();
    if (KindOf(i) != fkB || !Tables.NDSSkeyTable) return;
    for (int k = 1; k <= Tables.NDSSkeyTable->KeyCount(); ++k) {
        std::string number = NdssKeyNumber(Tables, k);
        if (!number.empty()) list.push_back(number);
    }
}

void TFBF_NDSS::Validate(TStringBoolList& params) {
    TFBFformat::Validate(params);
    int b = ParamOf(fkB);
    params.SetFlag(b, NdssFindKey(Tables, params.GetText(b)) > 0);
}

// ---- TFBF_DialString

namespace {

// The dial strings field holds 32 characters; a longer text would be cut.
constexpr std::size_t MaxDialStringLength = 32;

TDialStrings& DialStringsOf(TTableRegistry& tables) {
    if (!tables.DialStrings) throw std::runtime_error("The dial strings table is not available");
    return *tables.DialStrings;
}

}  // namespace

// The string is a text of the record like a name: shown in UTF-8 through the
// code page, so whatever bytes the PBX holds come back as they were.
std::string TFBF_DialString::GetParamText(TFBFbinData& rec, int i) {
    if (KindOf(i) != fkW) return TFBFformat::GetParamText(rec, i);
    return Tables.DialStrings ? AnsiToUtf8(Tables.DialStrings->GetDialString(rec.ParamW)) : std::string();
}

void TFBF_DialString::SetParamText(TFBFbinData& rec, int i, const std::string& text) {
    if (KindOf(i) != fkW) return TFBFformat::SetParamText(rec, i, text);
    std::string ansi, bad;
    if (!TryUtf8ToAnsi(text, ansi, &bad)) throw std::runtime_error("dial string '" + text + "': " + CodePageRefusal(bad));
    DialStringsOf(Tables).SetDialString(rec.ParamW, ansi);
}

void TFBF_DialString::InitButton(TFBFbinData& rec) {
    TFBFformat::InitButton(rec);
    TDialStrings& strings = DialStringsOf(Tables);
    rec.ParamW = FreeDialStringSlot(Tables);
    // Holds the slot in the working copy until a string is typed: the key is
    // not stored yet, so no key refers to the slot. A key is stored only with
    // a valid string, and a key that is not stored gives the slot back.
    strings.SetDialString(rec.ParamW, "?");
}

void TFBF_DialString::Validate(TStringBoolList& params) {
    TFBFformat::Validate(params);
    int w = ParamOf(fkW);
    const std::string& text = params.GetText(w);
    // "T" and "F" are prefixes: allowed only as the first character.
    std::size_t t = text.find('T'), f = text.find('F');
    params.SetFlag(w, IsDialString(text) && text.size() <= MaxDialStringLength &&
                          (t == std::string::npos || t == 0) && (f == std::string::npos || f == 0));
}

int TFBF_DialString::ParamEditKind(const TStringBoolList&, int i) { return KindOf(i) == fkW ? 1 : 0; }

void TFBF_DialString::ReleaseButton(TFBFbinData& rec, const std::string&) {
    // The key's own record may still refer to the slot; another key may too.
    ReleaseDialStringSlot(Tables, rec.ParamW, 1);
}

void TFBF_DialString::CloneButton(TFBFbinData& rec) {
    TDialStrings& strings = DialStringsOf(Tables);
    std::string text = strings.GetDialString(rec.ParamW);
    // A slot the copy refers to is not free even while it is empty, so an
    // empty string needs no placeholder.
    rec.ParamW = FreeDialStringSlot(Tables);
    strings.SetDialString(rec.ParamW, text);
}

// ---- TFBF_Group, TFBF_GroupAsInt, TFBF_GroupAsExt

namespace {

constexpr int IcdGroupMax = 64;

std::string GroupNumber(const std::string& prefix, int group) { return prefix + FormatInt("%.2d", group); }

// The group (1..64) of a group text: the number after its last space, by its
// last two digits; 0 when it has none (no space, not a number: invalid, where
// reading the number would raise).
int GroupOfText(const std::string& text) {
    int v = 0;
    if (text.find(' ') == std::string::npos || !TryStrToInt(LastWord(text), v)) return 0;
    v %= 100;
    return v >= 1 && v <= IcdGroupMax ? v : 0;
}

}  // namespace

TFBF_Group::TFBF_Group(const TFlexBtnFunction& function, TTableRegistry& tables, int groupKind)
    : TFBFformat(function, tables), GroupKind(groupKind) {}

std::string TFBF_Group::GetParamText(TFBFbinData& rec, int i) {
    if (KindOf(i) == GroupKind) return FormatStr(groupextfmt_s, GroupNumberText(rec));
    return TFBFformat::GetParamText(rec, i);
}

void TFBF_Group::SetParamText(TFBFbinData& rec, int i, const std::string& text) {
    // The group is the number's last two digits; the prefix is not stored.
    if (KindOf(i) == fkB && GroupKind == fkB) rec.ParamB = FieldValue(text, NumberAfterLastSpace(text) % 100 - 1, 255);
    else TFBFformat::SetParamText(rec, i, text);
}

void TFBF_Group::FillPickList(TStringList& list, int i) {
    list.clear();
    int kind = KindOf(i);
    if (kind == fkR) {
        FillRingTones(list);
    } else if (kind == GroupKind) {
        std::string prefix = IcdGroupPrefix(Tables);
        for (int g = 1; g <= IcdGroupMax; ++g) list.push_back(FormatStr(groupextfmt_s, GroupNumber(prefix, g)));
    }
}

void TFBF_Group::Validate(TStringBoolList& params) {
    TFBFformat::Validate(params);
    int p = ParamOf(GroupKind);
    const std::string& text = params.GetText(p);
    bool valid = GroupOfText(text) != 0;
    // A group held as a number is stored as that number: one the key record
    // cannot hold would fail when the key is stored.
    if (valid && GroupKind == fkE1) valid = IsStorableKeyNumber(Tables, LastWord(text));
    params.SetFlag(p, valid);
}

int TFBF_Group::ParamEditKind(const TStringBoolList&, int i) {
    int kind = KindOf(i);
    return kind == GroupKind || kind == fkR ? 2 : 0;
}

std::string TFBF_GroupAsInt::GroupNumberText(const TFBFbinData& rec) {
    return GroupNumber(IcdGroupPrefix(Tables), rec.ParamB + 1);
}

void TFBF_GroupAsExt::InitButton(TFBFbinData& rec) {
    TFBFformat::InitButton(rec);
    rec.Ext1 = GroupNumber(IcdGroupPrefix(Tables), 1);
}

std::string TFBF_GroupAsExt::GroupNumberText(const TFBFbinData& rec) { return rec.Ext1; }

}  // namespace pbx
