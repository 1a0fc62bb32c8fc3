/*
 * Finds the keys whose records name an extension, points them at a new number, and words the
 * questions and messages that go with a renumbering. One walk over the key records decodes each
 * extension reference and lets the caller's test choose; the searches by number and by record
 * differ only in that test. A reference may hold the number itself or the extension's record
 * index, and only the first kind has to be rewritten when the number changes. The found keys are
 * then the input for the rewriting and the texts.
 */
#include "flexbuttons/key_references.h"

#include <algorithm>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "link/byte_string.h"
#include "protocol/record_values.h"
#include "tables/held_blocks.h"
#include "tables/number_reference.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"

namespace pbx {

namespace {
constexpr int KeysBelowUpperBlock = 36;
// Where the first and the second number lie in a key record.
constexpr int NumberOffsets[2] = {4, 8};
}  // namespace

// Tells which number field of a key record holds an extension: 1 or 2, or 0 when the function
// names none. The result is one-based, so callers must rule out 0 before using it less one as an
// index into NumberOffsets.
int ExtensionNumberOfFunction(int code) {
    switch (code) {
    case 17:   // DSS
    case 128:  // Message waiting
    case 96:   // Voice mail transfer
    case 97:   // Two-way record
    case 98:   // Two-way transfer
        return 1;
    case 8:  // SDN
        return 2;
    default: return 0;
    }
}

// For example "key 5 of 101 (DSS)".
std::string KeyReferenceText(const TKeyReference& key) {
    return "key " + std::to_string(key.Button) + " of " + key.Extension + " (" + key.Function + ")";
}

namespace {

// Every key whose extension number `wanted` takes (its bytes as edited, the
// bytes the PBX holds, the number they name), in extension and key order;
// Number is the number it names today.
template <class TWanted>
std::vector<TKeyReference> KeysWhere(const TTableRegistry& tables, TWanted wanted) {
    std::vector<TKeyReference> found;
    if (tables.FlexButtons == nullptr || tables.ExtParameters == nullptr || tables.FlexNumber == nullptr) return found;
    const TFlexButtons& keys = *tables.FlexButtons;
    const TMainExtParameters& ext = *tables.ExtParameters;
    const TFlexNumber& flex = *tables.FlexNumber;
    // Bounded by both tables, because slot i is a place in the key blocks and also an index into
    // the extension table.
    const int slots = std::min(static_cast<int>(HeldBlock(keys, 0).size()) / TFlexButtons::SlotSize, ext.ExtCount);
    const int maxButtons = keys.MaxButtons();
    for (int i = 0; i < slots; ++i) {
        std::string owner;
        // The owner's number is read at the first match of the slot and reused for its other keys.
        // A flag is kept because an empty owner cannot tell "not read yet" from "read, but without
        // a number".
        bool ownerRead = false;
        for (int b = 1; b <= maxButtons; ++b) {
            const ByteString& block = HeldBlock(keys, b <= KeysBelowUpperBlock ? 0 : 1);
            const int at = TFlexButtons::RecordOffset(i, b);
            // Only a record that lies wholly inside the block is read, which keeps the substr
            // calls below in range.
            if (at < 0 || static_cast<std::size_t>(at) + TFlexButtons::RecSize > block.size()) continue;
            const int code = ByteAt(block, static_cast<std::size_t>(at));
            const int which = ExtensionNumberOfFunction(code);
            if (which == 0) continue;
            // SDN (code 8) gives which = 2 and so the bytes from at + 8; DSS (code 17) gives 1 and
            // so at + 4.
            const std::size_t where = static_cast<std::size_t>(at + NumberOffsets[which - 1]);
            const ByteString ref = block.substr(where, NumberRefSize);
            const int index = b <= KeysBelowUpperBlock ? 0 : 1;
            // The same bytes outside the edit. They stay empty where the block is missing or too
            // short, so they cannot equal a reference that was read.
            const ByteString held = static_cast<std::size_t>(index) < keys.Blocks.size() && where < keys.Blocks[index].size()
                                        ? keys.Blocks[index].substr(where, NumberRefSize)
                                        : ByteString();
            std::string text;
            // Decoding comes first because it fills the text the test may look at; a reference
            // that cannot be decoded is passed over whatever the test would say.
            if (!DecodeNumberRef(ref, &ext, flex, text) || !wanted(ref, held, text)) continue;
            if (!ownerRead) {
                ext.GetExtNumber(flex, i, owner);
                ownerRead = true;
            }
            const TFlexBtnFunction* function = FindFunctionByCode(code);
            found.push_back({i, owner, b, function ? function->Name : std::to_string(code), which, text});
        }
    }
    return found;
}

bool RefersToRecord(const ByteString& ref, int record) {
    // Bytes 2 and 3 hold the record index, high byte first: 0x01 0x2C is record 300.
    return ByteAt(ref, 0) == RefExtension && ByteAt(ref, 2) * 256 + ByteAt(ref, 3) == record;
}

bool SameKey(const TKeyReference& a, const TKeyReference& b) {
    // Place alone identifies a key; the texts are left out, as the number it names may read
    // differently after a renumbering.
    return a.Slot == b.Slot && a.Button == b.Button && a.Which == b.Which;
}

// "a", "a and b", "a, b and c".
std::string JoinWithAnd(const std::vector<std::string>& items) {
    std::string text;
    // With three items the separators are none, ", " and " and "; with two, the second is already
    // the last and gets " and ".
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::string Keys(std::size_t n) { return std::to_string(n) + (n == 1 ? " key" : " keys"); }

}  // namespace

std::vector<TKeyReference> KeysNamingNumber(const TTableRegistry& tables, const std::string& number) {
    // Without this, an empty number would match a reference that decodes to an empty text.
    if (number.empty()) return {};
    return KeysWhere(tables, [&number](const ByteString&, const ByteString&, const std::string& text) {
        return text == number;
    });
}

std::vector<TKeyReference> KeysFollowingRecord(const TTableRegistry& tables, int record) {
    if (record < 0) return {};
    // A key changed to name the record in this session is sent, not followed.
    return KeysWhere(tables, [record](const ByteString& ref, const ByteString& held, const std::string&) {
        // Equal bytes mean the reference is unchanged by the edit in force.
        return RefersToRecord(ref, record) && ref == held;
    });
}

// The keys of the first list that the second lacks, in their old order.
std::vector<TKeyReference> KeysNotFollowing(const std::vector<TKeyReference>& keys,
                                            const std::vector<TKeyReference>& following) {
    std::vector<TKeyReference> rest;
    for (const TKeyReference& key : keys)
        if (std::none_of(following.begin(), following.end(), [&key](const TKeyReference& f) { return SameKey(f, key); }))
            rest.push_back(key);
    return rest;
}

// Two DSS keys and one SDN key give "2 DSS keys and 1 SDN key follow extension 205 by themselves";
// a single key gets the singular wording. No keys give an empty text.
std::string FollowingKeysText(const std::vector<TKeyReference>& following, const std::string& number) {
    if (following.empty()) return {};
    // Counted per function, in the order the functions first appear.
    std::vector<std::pair<std::string, std::size_t>> counts;
    for (const TKeyReference& key : following) {
        auto at = std::find_if(counts.begin(), counts.end(), [&key](const auto& c) { return c.first == key.Function; });
        if (at == counts.end())
            counts.push_back({key.Function, 1});
        else
            ++at->second;
    }
    std::vector<std::string> parts;
    for (const auto& [function, n] : counts)
        parts.push_back(std::to_string(n) + " " + function + (n == 1 ? " key" : " keys"));
    const bool one = following.size() == 1;
    return JoinWithAnd(parts) + (one ? " follows" : " follow") + " extension " + number +
           (one ? " by itself" : " by themselves");
}

// Returns how many references were really rewritten, which can be fewer than the keys passed. Each
// key's Which must be 1 or 2, as the search sets it, since it indexes NumberOffsets.
int PointKeysAt(TTableRegistry& tables, const std::vector<TKeyReference>& keys, const std::string& newNumber,
                int record) {
    if (tables.FlexButtons == nullptr || tables.FlexNumber == nullptr) return 0;
    TFlexButtons& table = *tables.FlexButtons;
    ByteString direct;
    ByteString ref;
    // The number itself is preferred. Only when it cannot be encoded directly does the reference
    // name the record, in the layout RefersToRecord reads: type, zero, then the index high byte
    // first.
    if (EncodeNumberDirect(newNumber, *tables.FlexNumber, direct))
        ref = direct;
    else
        ref = Bytes({RefExtension, 0x00}) + BEWord(static_cast<uint16_t>(record));
    int changed = 0;
    for (const TKeyReference& key : keys) {
        const int at = TFlexButtons::RecordOffset(key.Slot, key.Button);
        ByteString* block = ChangeableBlock(table, key.Button <= KeysBelowUpperBlock ? 0 : 1);
        if (block == nullptr || at < 0 || static_cast<std::size_t>(at) + TFlexButtons::RecSize > block->size()) continue;
        const std::size_t where = static_cast<std::size_t>(at + NumberOffsets[key.Which - 1]);
        const ByteString old = block->substr(where, NumberRefSize);
        // A reference to the record follows it to its new number by itself.
        if (RefersToRecord(old, record)) continue;
        // A key that already holds these bytes is not counted as changed.
        if (old == ref) continue;
        // Only the number's bytes are replaced; the function code and the rest of the record stay.
        block->replace(where, NumberRefSize, ref);
        ++changed;
    }
    return changed;
}

std::string RenumberQuestion(const std::string& oldNumber, const std::string& newNumber,
                             const std::vector<TKeyReference>& keys, const std::vector<TKeyReference>& following) {
    constexpr std::size_t Shown = 20;
    std::string text = (keys.size() == 1 ? "1 key points" : std::to_string(keys.size()) + " keys point") + " at " +
                       oldNumber + ", the extension's old number:";
    for (std::size_t i = 0; i < keys.size() && i < Shown; ++i) text += "\r  " + KeyReferenceText(keys[i]);
    // With 23 keys, 20 are listed and this line says "and 3 more".
    if (keys.size() > Shown) text += "\r  and " + std::to_string(keys.size() - Shown) + " more";
    if (!following.empty())
        text += "\r\r" + FollowingKeysText(following, newNumber) + ": " + (following.size() == 1 ? "it names" : "they name") +
                " the extension by its record, not by its number.";
    text += "\r\rChange " + std::string(keys.size() == 1 ? "it" : "them") + " to " + newNumber +
            " too? (Undo takes the new number and the keys back together.)";
    return text;
}

// Three cases: keys left alone, keys changed, and a change that was wanted but altered none. The
// last adds no sentence of its own, so the text is empty when no key follows either.
std::string RenumberedText(const std::string& oldNumber, const std::string& newNumber, std::size_t changed,
                           bool pointed, const std::vector<TKeyReference>& following) {
    std::string text;
    if (!pointed)
        text = "The keys that point at " + oldNumber + " were left as they are.";
    else if (changed > 0)
        text = Keys(changed) + (changed == 1 ? " now points" : " now point") + " at " + newNumber + "; " +
               (changed == 1 ? "it goes" : "they go") + " to the PBX with the extensions.";
    if (!following.empty()) text += (text.empty() ? "" : " ") + FollowingKeysText(following, newNumber) + ".";
    return text;
}

std::vector<std::string> ExtensionNumbers(const TTableRegistry& tables) {
    std::vector<std::string> numbers;
    if (tables.ExtParameters == nullptr || tables.FlexNumber == nullptr) return numbers;
    const TMainExtParameters& ext = *tables.ExtParameters;
    for (int i = 0; i < ext.ExtCount; ++i) {
        std::string number;
        // Records without a readable number are left out, so positions in the result are not
        // extension slots.
        if (ext.GetExtNumber(*tables.FlexNumber, i, number) == erDone && !number.empty())
            numbers.push_back(std::move(number));
    }
    // Sorted as text, not by value: "1000" comes before "101". The binary search in
    // UnknownExtensionWarning relies on this same order.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Only warns and refuses nothing. Just the last word of the text is looked up, and an empty one
// gives no warning. The list must be sorted as ExtensionNumbers returns it, or known numbers could
// be reported as unknown.
std::string UnknownExtensionWarning(const std::vector<std::string>& sortedNumbers, const std::string& number) {
    const std::string digits = LastWord(number);
    if (digits.empty() || std::binary_search(sortedNumbers.begin(), sortedNumbers.end(), digits)) return {};
    return digits + " is no extension of this PBX. It is kept: it may be meant for a networked PBX.";
}

}  // namespace pbx
