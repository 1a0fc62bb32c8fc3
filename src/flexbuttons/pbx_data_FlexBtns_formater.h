#pragma once
// The formatters of the flexible key functions: they turn a button's numeric
// fields into up to three parameter texts and back, offer the choices of each
// parameter, and validate the texts. They know no GUI; the row item drives
// them through a four-entry TStringBoolList (texts of parameters 1..3, label).
//
// A formatter is made for one button from its catalogue entry (the entry's
// Formatter, or TFBFformat itself when it has none: MakeFormatter). The tables
// they consult (flexible numbering, dial strings, NDSS keys) are those of the
// table registry given to them; a missing or unread table reads as empty.
#include <memory>
#include <string>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/strings_with_bool.h"
#include "tables/table_registry.h"

namespace pbx {

class TFBFformat {
public:
    // Create: the formatter of a catalogue entry over the registry's tables.
    TFBFformat(const TFlexBtnFunction& function, TTableRegistry& tables);
    virtual ~TFBFformat() = default;
    TFBFformat(const TFBFformat&) = delete;
    TFBFformat& operator=(const TFBFformat&) = delete;

    // Text of parameter i (0..2) of the record; may set rec.Locked.
    virtual std::string GetParamText(TFBFbinData& rec, int i);
    // Parses text into parameter i of the record.
    virtual void SetParamText(TFBFbinData& rec, int i, const std::string& text);
    // Gives the button this function with default parameters (keeps the label).
    virtual void InitButton(TFBFbinData& rec);
    // Sets the valid flag of each parameter text.
    virtual void Validate(TStringBoolList& params);
    // Reaction after text i was edited.
    virtual void ParamChanged(TStringBoolList& params, int i);
    // 0 not editable, 1 free text, 2 choice from a list.
    virtual int ParamEditKind(const TStringBoolList& params, int i);
    // The choices for parameter i (the list is cleared first).
    virtual void FillPickList(TStringList& list, int i);
    // The button is about to get another function.
    virtual void ReleaseButton(TFBFbinData& rec, const std::string& newFunctionName);
    // The button was copied to another extension.
    virtual void CloneButton(TFBFbinData& rec);

    // The entry's name.
    std::string GetName() const;
    int GetFlags() const;
    // params := the texts of the record (every flag true), text 3 the label.
    void ToStrings(TFBFbinData& rec, TStringBoolList& params);
    // The record := the texts; its label := text 3.
    void FromStrings(const TStringBoolList& params, TFBFbinData& rec);
    // Adds "Ring tone 01" .. "Ring tone 30".
    static void FillRingTones(TStringList& list);

    const TFlexBtnFunction& Function;
    const TFBFkinds Kinds;
    TTableRegistry& Tables;  // not owned

protected:
    // The kind of parameter i, 0 for none or i outside 0..2.
    int KindOf(int i) const;
    // The parameter (0..2) of a kind, -1 if none.
    int ParamOf(int kind) const;
};

// The formatter of a catalogue entry.
std::unique_ptr<TFBFformat> MakeFormatter(const TFlexBtnFunction& function, TTableRegistry& tables);

// "Loop CO": a ring tone.
class TFBF_RingTone : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    void FillPickList(TStringList& list, int i) override;
};

// "Single CO": CO line 1..128 in W, ring tone.
class TFBF_SingleCO : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void FillPickList(TStringList& list, int i) override;
    void Validate(TStringBoolList& params) override;
};

// "Group CO": CO group 1..64 in W, ring tone.
class TFBF_GroupCO : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void FillPickList(TStringList& list, int i) override;
    void Validate(TStringBoolList& params) override;
};

// "TRS Level Change": level 1..8 in B.
class TFBF_TRSlevel : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void FillPickList(TStringList& list, int i) override;
};

// "Time service - Automatic/Manual": time table 1..8 in W.
class TFBF_TimeSrvAutoMan : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void FillPickList(TStringList& list, int i) override;
};

// "NDSS": a key of the NDSS key table in B, shown by its number.
class TFBF_NDSS : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void SetParamText(TFBFbinData& rec, int i, const std::string& text) override;
    void FillPickList(TStringList& list, int i) override;
    void Validate(TStringBoolList& params) override;
};

// "One touch", "ISDN service": W is a slot of the dial strings table, shown
// and edited as the dial string it holds.
class TFBF_DialString : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void SetParamText(TFBFbinData& rec, int i, const std::string& text) override;
    void InitButton(TFBFbinData& rec) override;
    void Validate(TStringBoolList& params) override;
    int ParamEditKind(const TStringBoolList& params, int i) override;
    void ReleaseButton(TFBFbinData& rec, const std::string& newFunctionName) override;
    void CloneButton(TFBFbinData& rec) override;
};

// "Time service": mode in B, time table in W.
class TFBF_TimeService : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void SetParamText(TFBFbinData& rec, int i, const std::string& text) override;
    void FillPickList(TStringList& list, int i) override;
};

// "Log-in/Log-out": mode in B, the incoming group in E1 for mode 2.
class TFBF_LogInOut : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void SetParamText(TFBFbinData& rec, int i, const std::string& text) override;
    void FillPickList(TStringList& list, int i) override;
    void Validate(TStringBoolList& params) override;
    void ParamChanged(TStringBoolList& params, int i) override;
};

// "Call park": mode in B (1 automatic, 2 specific), park area 0..99 in W.
class TFBF_CallPark : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void SetParamText(TFBFbinData& rec, int i, const std::string& text) override;
    void InitButton(TFBFbinData& rec) override;
    void FillPickList(TStringList& list, int i) override;
    void Validate(TStringBoolList& params) override;
    void ParamChanged(TStringBoolList& params, int i) override;
    int ParamEditKind(const TStringBoolList& params, int i) override;
};

// "SDN": ring delay in W, the extension in E2, ring tone.
class TFBF_SDN : public TFBFformat {
public:
    using TFBFformat::TFBFformat;
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void SetParamText(TFBFbinData& rec, int i, const std::string& text) override;
    void FillPickList(TStringList& list, int i) override;
};

// An ICD group parameter shown as "Group 601": the ICD group prefix followed
// by the group number 01..64.
class TFBF_Group : public TFBFformat {
public:
    TFBF_Group(const TFlexBtnFunction& function, TTableRegistry& tables, int groupKind);
    std::string GetParamText(TFBFbinData& rec, int i) override;
    void SetParamText(TFBFbinData& rec, int i, const std::string& text) override;
    void FillPickList(TStringList& list, int i) override;
    void Validate(TStringBoolList& params) override;
    int ParamEditKind(const TStringBoolList& params, int i) override;

    const int GroupKind;

protected:
    // The group number text of the record, e.g. "601".
    virtual std::string GroupNumberText(const TFBFbinData& rec) = 0;
};

// The group number in B (0 = group 1): "Group FWD".
class TFBF_GroupAsInt : public TFBF_Group {
public:
    TFBF_GroupAsInt(const TFlexBtnFunction& function, TTableRegistry& tables) : TFBF_Group(function, tables, fkB) {}

protected:
    std::string GroupNumberText(const TFBFbinData& rec) override;
};

// The group as a number in E1: "ICD Group", "Call log", "Hurry-up".
class TFBF_GroupAsExt : public TFBF_Group {
public:
    TFBF_GroupAsExt(const TFlexBtnFunction& function, TTableRegistry& tables) : TFBF_Group(function, tables, fkE1) {}
    void InitButton(TFBFbinData& rec) override;

protected:
    std::string GroupNumberText(const TFBFbinData& rec) override;
};

// value when it fits a record field of 0..max; else throws std::runtime_error
// naming the text it was parsed from.
int FieldValue(const std::string& text, int value, int max);

// Whether a key record can hold the number: in the direct form, or as a
// reference to the extension that has it (only the latter for extensionOnly).
bool IsStorableKeyNumber(const TTableRegistry& tables, const std::string& number, bool extensionOnly = false);

// The ICD group prefix: leading digits of plan entry 22 of the flexible
// numbering; empty without a valid table.
std::string IcdGroupPrefix(const TTableRegistry& tables);

}  // namespace pbx
