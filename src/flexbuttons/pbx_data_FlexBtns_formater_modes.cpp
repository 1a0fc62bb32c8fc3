// The formatters whose parameters are numbers or modes of fixed lists: lines,
// levels, time tables, time service, log-in, call park, SDN.
#include "flexbuttons/pbx_data_FlexBtns_formater.h"

namespace pbx {

// ---- TFBF_RingTone

void TFBF_RingTone::FillPickList(TStringList& list, int) {
    list.clear();
    FillRingTones(list);
}

// ---- TFBF_SingleCO

std::string TFBF_SingleCO::GetParamText(TFBFbinData& rec, int i) {
    // Only the wording differs from the base: ParamW 4 reads "CO 5", and the inherited
    // SetParamText takes the 5 from the end and stores 4 again.
    if (KindOf(i) == fkW) return FormatInt("CO %d", rec.ParamW + 1);
    return TFBFformat::GetParamText(rec, i);
}

void TFBF_SingleCO::FillPickList(TStringList& list, int i) {
    list.clear();
    if (KindOf(i) == fkW) AddNumbered(list, "CO %d", 128);
    else if (KindOf(i) == fkR) FillRingTones(list);
}

void TFBF_SingleCO::Validate(TStringBoolList& params) {
    // The base call covers the ring tone but has no test for W, so the line number is checked here
    // against the same 1..128 that the pick list offers.
    TFBFformat::Validate(params);
    int w = ParamOf(fkW);
    params.SetFlag(w, IsIntInRange(params.GetText(w), 1, 128));
}

// ---- TFBF_GroupCO

std::string TFBF_GroupCO::GetParamText(TFBFbinData& rec, int i) {
    // The pick list is built with the same format, so the text of a stored group in 1..64 equals
    // its list entry.
    if (KindOf(i) == fkW) return FormatInt(groupextfmt_d, rec.ParamW + 1);
    return TFBFformat::GetParamText(rec, i);
}

void TFBF_GroupCO::FillPickList(TStringList& list, int i) {
    list.clear();
    if (KindOf(i) == fkW) AddNumbered(list, groupextfmt_d, 64);
    else if (KindOf(i) == fkR) FillRingTones(list);
}

void TFBF_GroupCO::Validate(TStringBoolList& params) {
    TFBFformat::Validate(params);
    int w = ParamOf(fkW);
    params.SetFlag(w, IsIntInRange(params.GetText(w), 1, 64));
}

// ---- TFBF_TRSlevel

std::string TFBF_TRSlevel::GetParamText(TFBFbinData& rec, int i) {
    if (KindOf(i) == fkB) return FormatInt("TRS %d", rec.ParamB + 1);
    return TFBFformat::GetParamText(rec, i);
}

void TFBF_TRSlevel::FillPickList(TStringList& list, int) {
    // The parameter index is ignored: whichever parameter is asked for gets the eight levels.
    list.clear();
    AddNumbered(list, "TRS %d", 8);
}

// ---- TFBF_TimeSrvAutoMan

std::string TFBF_TimeSrvAutoMan::GetParamText(TFBFbinData& rec, int i) {
    if (KindOf(i) == fkW) return FormatInt("Time table %d", rec.ParamW + 1);
    return TFBFformat::GetParamText(rec, i);
}

void TFBF_TimeSrvAutoMan::FillPickList(TStringList& list, int i) {
    list.clear();
    if (KindOf(i) == fkW) AddNumbered(list, "Time table %d", 8);
}

// ---- TFBF_TimeService

std::string TFBF_TimeService::GetParamText(TFBFbinData& rec, int i) {
    // Both fields are judged together, whichever parameter is asked for, so one bad value turns
    // both texts raw. ParamB 4 with ParamW 0 gives "B 4" and "W 0". These raw texts show the
    // stored number, without the 1 that "Time table 1" adds.
    int n = rec.ParamB, w = rec.ParamW;
    bool valid = n >= 0 && n <= 3 && w >= 0 && w <= 7;
    rec.Locked = !valid;  // values the program cannot show are kept as they are
    switch (KindOf(i)) {
        case fkB: return valid ? TimeServiceModes.Text(n) : FormatInt("B %d", n);
        case fkW: return valid ? FormatInt("Time table %d", w + 1) : FormatInt("W %d", w);
        default: return TFBFformat::GetParamText(rec, i);
    }
}

void TFBF_TimeService::SetParamText(TFBFbinData& rec, int i, const std::string& text) {
    // The mode is stored as its index in TimeServiceModes. The time table goes through the base
    // parser, so "Time table 3" stores 2.
    if (KindOf(i) == fkB) rec.ParamB = _IndexOfTableItem(TimeServiceModes, text);
    else TFBFformat::SetParamText(rec, i, text);
}

void TFBF_TimeService::FillPickList(TStringList& list, int i) {
    list.clear();
    if (KindOf(i) == fkB) AddTableItems(list, TimeServiceModes, TimeServiceModes.Count());
    else if (KindOf(i) == fkW) AddNumbered(list, "Time table %d", 8);
}

// ---- TFBF_LogInOut

namespace {
// The one mode that uses Ext1, and also the highest mode shown by name; larger values lock the
// key.
constexpr int LogInIncomingGroup = 2;
}

std::string TFBF_LogInOut::GetParamText(TFBFbinData& rec, int i) {
    int n = rec.ParamB;
    // The mode alone decides the lock. In the other modes the group text comes back empty,
    // whatever Ext1 holds.
    rec.Locked = n > LogInIncomingGroup || n < 0;
    switch (KindOf(i)) {
        case fkB: return n >= 0 && n <= LogInIncomingGroup ? LogInModes.Text(n) : FormatInt("B %d", n);
        case fkE1: return n == LogInIncomingGroup ? FormatStr(groupextfmt_s, rec.Ext1) : std::string();
        default: return TFBFformat::GetParamText(rec, i);
    }
}

void TFBF_LogInOut::SetParamText(TFBFbinData& rec, int i, const std::string& text) {
    if (KindOf(i) == fkB) {
        // Table positions are shifted by First to get the stored mode. A text that matches no
        // entry leaves ParamB as it was.
        for (int k = 0; k < LogInModes.Count(); ++k)
            if (LogInModes.Items[k] == text) rec.ParamB = LogInModes.First + k;
        // Drops a group left over from an earlier mode, so the record does not keep a number that
        // its mode does not use.
        if (rec.ParamB != LogInIncomingGroup) rec.Ext1.clear();
    } else {
        TFBFformat::SetParamText(rec, i, text);
    }
}

void TFBF_LogInOut::FillPickList(TStringList& list, int i) {
    list.clear();
    // This tests the position, not the kind, so the mode has to be the entry's first parameter.
    // The group gets no list, as the inherited ParamEditKind makes it free text.
    if (i == 0) AddTableItems(list, LogInModes, LogInModes.Count());
}

void TFBF_LogInOut::Validate(TStringBoolList& params) {
    TFBFformat::Validate(params);
    int b = ParamOf(fkB), e = ParamOf(fkE1);
    // The base has already tested the group as a number of the plan, which stands for the incoming
    // group mode. In any other mode that result is replaced: the group must be empty, a text the
    // base test refuses.
    if (params.GetText(b) != LogInModes.Text(LogInIncomingGroup)) params.SetFlag(e, params.GetText(e).empty());
}

void TFBF_LogInOut::ParamChanged(TStringBoolList& params, int i) {
    // Any mode change empties the group. The modes without a group need that to validate, and the
    // incoming group mode then needs a number typed.
    if (KindOf(i) == fkB) params.SetText(ParamOf(fkE1), "");
}

// ---- TFBF_CallPark

namespace {
constexpr int ParkAutomatic = 1;
constexpr int ParkSpecific = 2;
// The largest value of the two-byte W field, marking that no area is chosen; area 0 is a real one
// and cannot serve for this.
constexpr int NoParkArea = 65535;

// Mode and area are valid only as a pair: 1 with 65535, or 2 with 0..99. Mode 1 with area 5 is
// refused, as is mode 2 with area 100.
bool IsShownPark(int n, int w) { return (n == ParkAutomatic && w == NoParkArea) || (n == ParkSpecific && w >= 0 && w <= 99); }
}  // namespace

std::string TFBF_CallPark::GetParamText(TFBFbinData& rec, int i) {
    int n = rec.ParamB, w = rec.ParamW;
    bool valid = IsShownPark(n, w);
    // An invalid pair locks the key and shows both fields raw: mode 2 with area 120 gives "B 2"
    // and "W 120".
    rec.Locked = !valid;
    switch (KindOf(i)) {
        case fkB: return valid ? ParkModes.Text(n) : FormatInt("B %d", n);
        case fkW:
            if (!valid) return FormatInt("W %d", w);
            // Areas count from 0 in the record and on screen, so nothing is added: ParamW 7 reads
            // "Park area 7".
            return n == ParkAutomatic ? std::string() : FormatInt("Park area %d", w);
        default: return TFBFformat::GetParamText(rec, i);
    }
}

void TFBF_CallPark::SetParamText(TFBFbinData& rec, int i, const std::string& text) {
    switch (KindOf(i)) {
        case fkB:
            // Each mode also sets ParamW to a value that fits it, so the pair is valid at once.
            // The area text must be applied after the mode, or this would overwrite it. An unknown
            // text changes neither field.
            if (text == ParkModes.Text(ParkAutomatic)) {
                rec.ParamB = ParkAutomatic;
                rec.ParamW = NoParkArea;
            } else if (text == ParkModes.Text(ParkSpecific)) {
                rec.ParamB = ParkSpecific;
                rec.ParamW = 0;
            }
            break;
        case fkW: {
            int v = NumberAfterLastSpace(text);  // the empty text: no area
            // Only the field's capacity is enforced here; the 0..99 limit is left to Validate.
            rec.ParamW = v == -1 ? NoParkArea : FieldValue(text, v, 65535);
            break;
        }
        default: TFBFformat::SetParamText(rec, i, text);
    }
}

void TFBF_CallPark::InitButton(TFBFbinData& rec) {
    TFBFformat::InitButton(rec);
    // The base leaves both fields at 0, and mode 0 is not a valid park mode: the new key would
    // show as locked.
    rec.ParamB = ParkAutomatic;
    rec.ParamW = NoParkArea;
}

void TFBF_CallPark::FillPickList(TStringList& list, int i) {
    list.clear();
    if (KindOf(i) == fkB) AddTableItems(list, ParkModes, ParkModes.Count());
    else if (KindOf(i) == fkW)
        for (int a = 0; a <= 99; ++a) list.push_back(FormatInt("Park area %d", a));
}

void TFBF_CallPark::Validate(TStringBoolList& params) {
    TFBFformat::Validate(params);
    int b = ParamOf(fkB), w = ParamOf(fkW);
    const std::string& mode = params.GetText(b);
    params.SetFlag(b, mode == ParkModes.Text(ParkAutomatic) || mode == ParkModes.Text(ParkSpecific));
    // Automatic mode accepts only an empty area. The other branch also serves unknown modes, whose
    // own flag is already false.
    if (mode == ParkModes.Text(ParkAutomatic)) params.SetFlag(w, params.GetText(w).empty());
    else params.SetFlag(w, IsIntInRange(params.GetText(w), 0, 99));
}

void TFBF_CallPark::ParamChanged(TStringBoolList& params, int i) {
    // Only a mode change has an effect on the other text. The area is rewritten to suit the new
    // mode, with the same defaults as SetParamText: area 0 for specific, none for automatic.
    if (KindOf(i) != fkB) return;
    bool specific = params.GetText(i) == ParkModes.Text(ParkSpecific);
    params.SetText(ParamOf(fkW), specific ? FormatInt("Park area %d", 0) : std::string());
}

int TFBF_CallPark::ParamEditKind(const TStringBoolList& params, int i) {
    switch (KindOf(i)) {
        case fkB: return 2;
        // The area can be picked only in specific mode; in automatic mode it stays empty and
        // closed to editing.
        case fkW: return params.GetText(ParamOf(fkB)) == ParkModes.Text(ParkSpecific) ? 2 : 0;
        default: return 0;
    }
}

// ---- TFBF_SDN

namespace {
// The last delay choice sits at position 7 of RingDelays but is stored as 255; positions 0..6 are
// stored unchanged.
constexpr int NoRingsIndex = 7;
constexpr int NoRingsStored = 255;
}  // namespace

std::string TFBF_SDN::GetParamText(TFBFbinData& rec, int i) {
    // Only the low byte of W selects the delay, so 0x0103 reads as 3. Low bytes 7..254 match no
    // choice and lock the key, and the raw text then shows the whole of ParamW.
    int v = rec.ParamW & 0xFF;
    bool valid = v < NoRingsIndex || v == NoRingsStored;
    rec.Locked = !valid;
    if (KindOf(i) == fkW) {
        if (!valid) return FormatInt("W %d", rec.ParamW);
        return RingDelays.Text(v == NoRingsStored ? NoRingsIndex : v);
    }
    return TFBFformat::GetParamText(rec, i);
}

void TFBF_SDN::SetParamText(TFBFbinData& rec, int i, const std::string& text) {
    if (KindOf(i) == fkW) {
        int v = _IndexOfTableItem(RingDelays, text);
        // Undoes the mapping of GetParamText: position 7 becomes 255, position 3 stays 3. The
        // whole of ParamW is replaced, high byte included.
        rec.ParamW = v == NoRingsIndex ? NoRingsStored : v;
    } else {
        TFBFformat::SetParamText(rec, i, text);
    }
}

void TFBF_SDN::FillPickList(TStringList& list, int i) {
    list.clear();
    // The extension gets no list; the inherited ParamEditKind offers it as free text.
    if (KindOf(i) == fkR) FillRingTones(list);
    else if (KindOf(i) == fkW) AddTableItems(list, RingDelays, RingDelays.Count());
}

}  // namespace pbx
