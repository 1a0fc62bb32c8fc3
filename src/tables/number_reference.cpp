/*
 * Translates between directory numbers as text and the 4-byte references in PBX records. The plan
 * form is worked out from the numbering plan alone, the extension form by asking the extension
 * table, which in turn decodes its own records through DecodeNumberRef. That mutual call is kept
 * finite by `followReference`.
 */
#include "tables/number_reference.h"

#include "protocol/record_values.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"

namespace pbx {

namespace {

std::string TrimBelow33(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<uint8_t>(s[a]) < 33) ++a;
    while (b > a && static_cast<uint8_t>(s[b - 1]) < 33) --b;
    return s.substr(a, b - a);
}

// Example: 00 30 31 00 with entry 1 leading "1" and two additional digits gives "1" + "01" =
// "101".
bool DecodePlan(const ByteString& ref, const TFlexNumber& flex, std::string& text) {
    std::string trailing;
    // 0xFF becomes a blank so that the trim below removes unused places.
    for (size_t k = 1; k <= 2; ++k) trailing += ByteAt(ref, k) == 0xFF ? ' ' : ref[k];
    trailing = TrimBelow33(trailing);
    int entry = ByteAt(ref, 3) + 1;
    if (entry < 1 || entry > flex.PlanCount) return false;
    size_t n = static_cast<size_t>(flex.AdditionalDigits(entry));
    // Stored characters beyond the entry's digit count are dropped.
    text = flex.LeadingDigits(entry) + trailing.substr(0, n);
    return true;
}

}  // namespace

bool DecodeNumberRef(const ByteString& ref, const TMainExtParameters* ext, const TFlexNumber& flex,
                     std::string& text) {
    return DecodeNumberRef(ref, ext, flex, text, true);
}

bool DecodeNumberRef(const ByteString& ref, const TMainExtParameters* ext, const TFlexNumber& flex,
                     std::string& text, bool followReference) {
    text.clear();
    if (ref.size() < NumberRefSize) return false;
    bool ok = false;
    switch (ByteAt(ref, 0)) {
        case RefPlan:
            ok = DecodePlan(ref, flex, text);
            break;
        case RefExtension:
            // Passing false makes the nested call refuse a second extension reference, so the
            // recursion ends there.
            if (followReference && ext != nullptr)
                ok = ext->ExtNumberAt(flex, GetBEWord(ref, 3), text, false) == erDone;
            break;
        default:
            break;
    }
    if (!ok) text.clear();
    return ok;
}

bool EncodeNumberDirect(const std::string& text, const TFlexNumber& flex, ByteString& ref) {
    ref.clear();
    int entry = 0;
    std::string trailing;
    if (!flex.SplitNumber(text, entry, trailing)) return false;
    // The form holds two trailing characters; storing fewer would change the number.
    if (trailing.size() > 2) return false;
    // The entry is stored 0-based. Unused trailing places keep 0xFF: one trailing "5" under entry
    // 3 gives 00 35 FF 02.
    ref = Bytes({RefPlan, 0xFF, 0xFF, entry - 1});
    for (size_t k = 0; k < trailing.size(); ++k) ref[k + 1] = trailing[k];
    return true;
}

bool EncodeExtensionRef(const std::string& text, const TMainExtParameters& ext, const TFlexNumber& flex,
                        ByteString& ref) {
    int index = 0;
    // Empty text is never found, so it also yields the "no number" form, unlike
    // EncodeNumberDirect, which leaves `ref` empty on failure.
    if (ext.FindExtension(flex, text, index) != erDone) {
        ref = Bytes({0xFF, 0xFF, 0xFF, 0xFF});
        return false;
    }
    ref = Bytes({RefExtension, 0x00});
    // Record 300 is stored as 01 2C, high byte first.
    ref += BEWord(static_cast<uint16_t>(index));
    return true;
}

}  // namespace pbx
