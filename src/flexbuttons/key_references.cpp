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

std::string KeyReferenceText(const TKeyReference& key) {
    return "key " + std::to_string(key.Button) + " of " + key.Extension + " (" + key.Function + ")";
}

std::vector<TKeyReference> KeysNamingNumber(const TTableRegistry& tables, const std::string& number) {
    std::vector<TKeyReference> found;
    if (number.empty() || tables.FlexButtons == nullptr || tables.ExtParameters == nullptr ||
        tables.FlexNumber == nullptr)
        return found;
    const TFlexButtons& keys = *tables.FlexButtons;
    const TMainExtParameters& ext = *tables.ExtParameters;
    const TFlexNumber& flex = *tables.FlexNumber;
    const int slots = std::min(static_cast<int>(HeldBlock(keys, 0).size()) / TFlexButtons::SlotSize, ext.ExtCount);
    const int maxButtons = keys.MaxButtons();
    for (int i = 0; i < slots; ++i) {
        std::string owner;
        bool ownerRead = false;
        for (int b = 1; b <= maxButtons; ++b) {
            const ByteString& block = HeldBlock(keys, b <= KeysBelowUpperBlock ? 0 : 1);
            const int at = TFlexButtons::RecordOffset(i, b);
            if (at < 0 || static_cast<std::size_t>(at) + TFlexButtons::RecSize > block.size()) continue;
            const int code = ByteAt(block, static_cast<std::size_t>(at));
            const int which = ExtensionNumberOfFunction(code);
            if (which == 0) continue;
            const ByteString ref = block.substr(static_cast<std::size_t>(at + NumberOffsets[which - 1]), NumberRefSize);
            std::string text;
            if (!DecodeNumberRef(ref, &ext, flex, text) || text != number) continue;
            if (!ownerRead) {
                ext.GetExtNumber(flex, i, owner);
                ownerRead = true;
            }
            const TFlexBtnFunction* function = FindFunctionByCode(code);
            found.push_back({i, owner, b, function ? function->Name : std::to_string(code), which, number});
        }
    }
    return found;
}

int PointKeysAt(TTableRegistry& tables, const std::vector<TKeyReference>& keys, const std::string& newNumber,
                int record) {
    if (tables.FlexButtons == nullptr || tables.FlexNumber == nullptr) return 0;
    TFlexButtons& table = *tables.FlexButtons;
    ByteString direct;
    ByteString ref;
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
        if (ByteAt(old, 0) == RefExtension && ByteAt(old, 2) * 256 + ByteAt(old, 3) == record) continue;
        if (old == ref) continue;
        block->replace(where, NumberRefSize, ref);
        ++changed;
    }
    return changed;
}

std::string RenumberQuestion(const std::string& oldNumber, const std::string& newNumber,
                             const std::vector<TKeyReference>& keys) {
    constexpr std::size_t Shown = 20;
    std::string text = (keys.size() == 1 ? "1 key points" : std::to_string(keys.size()) + " keys point") + " at " +
                       oldNumber + ", the extension's old number:";
    for (std::size_t i = 0; i < keys.size() && i < Shown; ++i) text += "\r  " + KeyReferenceText(keys[i]);
    if (keys.size() > Shown) text += "\r  and " + std::to_string(keys.size() - Shown) + " more";
    text += "\r\rChange " + std::string(keys.size() == 1 ? "it" : "them") + " to " + newNumber +
            " too? (Undo takes the new number and the keys back together.)";
    return text;
}

std::vector<std::string> ExtensionNumbers(const TTableRegistry& tables) {
    std::vector<std::string> numbers;
    if (tables.ExtParameters == nullptr || tables.FlexNumber == nullptr) return numbers;
    const TMainExtParameters& ext = *tables.ExtParameters;
    for (int i = 0; i < ext.ExtCount; ++i) {
        std::string number;
        if (ext.GetExtNumber(*tables.FlexNumber, i, number) == erDone && !number.empty())
            numbers.push_back(std::move(number));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string UnknownExtensionWarning(const std::vector<std::string>& sortedNumbers, const std::string& number) {
    const std::string digits = LastWord(number);
    if (digits.empty() || std::binary_search(sortedNumbers.begin(), sortedNumbers.end(), digits)) return {};
    return digits + " is no extension of this PBX. It is kept: it may be meant for a networked PBX.";
}

}  // namespace pbx
