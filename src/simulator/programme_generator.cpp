/*
 * Builds the data blocks of a simulated PBX in memory and returns them in a map keyed by block id.
 * One seeded generator supplies the random choices, so a draw that is added, removed or moved
 * changes the data generated after it. The numbering plan, extensions, speed dials and groups come
 * first, then the NDSS keys and a block of empty dial strings. The flexible keys come last,
 * because their records point at numbers, NDSS keys and dial slots that must exist by then. The
 * state struct carries these links from the earlier steps to the key records.
 */
#include "simulator/programme_generator.h"

#include <algorithm>
#include <string>
#include <vector>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/record_transfers.h"

namespace pbx {

namespace {

// Deterministic on every platform (the standard distributions are not).
class TRandom {
public:
    // The multiplier is odd and the arithmetic wraps at 32 bits, so two different seeds never
    // start from the same state.
    explicit TRandom(uint32_t seed) : State(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t Next() {
        // xorshift32; the state is never 0.
        if (State == 0) State = 0x6D2B79F5u;
        // Xorshift maps 0 to 0, so a zero state would return 0 forever. From a nonzero state these
        // three steps cannot reach 0.
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
    // Gives 0 to n - 1. With n of 0 or less it returns 0 without a draw, so the sequence does not
    // advance.
    int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }
    // Takes one draw whatever the percentage: 0 is never true, and 100 is true each time because
    // the draw ends at 99.
    bool Chance(int percent) { return Below(100) < percent; }
    char Byte() { return static_cast<char>(Next() & 0xFF); }
    // The fields of a record the PC does not interpret: as in a real PBX, mostly
    // the same default settings in every record with a few changed ones, so
    // a block compresses as the PBX's own data does.
    ByteString Filler(size_t n) {
        static const uint8_t Defaults[] = {0x00, 0x00, 0x01, 0xFF, 0x00, 0x03, 0x00, 0x00, 0x10, 0xFF, 0xFF, 0x00, 0x02};
        ByteString s(n, '\0');
        // The default pattern is picked by position and restarts with each call, so records filled
        // by separate calls line up. About 6 bytes in 100 take a second draw and become 0 to 15.
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>(Below(100) < 6 ? Below(16) : Defaults[i % sizeof Defaults]);
        return s;
    }

private:
    uint32_t State;
};

// A counted text field: length byte, characters, 0xFF fill, cut to the width.
ByteString Counted(const std::string& text, size_t width) {
    // The length byte is taken before the cut, so it can exceed what is stored: 24 characters in a
    // 24-byte field give the length 24 followed by 23 characters.
    ByteString f(1, static_cast<char>(text.size() % 256));
    f += text;
    // This resize only pads and the next one only cuts. "70" in width 4 becomes 02 '7' '0' FF.
    f.resize(std::max(f.size(), width), static_cast<char>(0xFF));
    f.resize(width);
    return f;
}

// Overwrites in place, so the block must already reach past at + bytes.size(). Nearer the end the
// replacement would lengthen the block, and a start beyond the end throws.
void Put(ByteString& block, size_t at, const ByteString& bytes) { block.replace(at, bytes.size(), bytes); }

// Marks an unused number field, both in key records and in extension records that have no key
// slot.
ByteString NoNumber() { return Bytes({0xFF, 0xFF, 0xFF, 0xFF}); }

// Plan form: 00, two trailing characters, entry number minus 1.
ByteString PlanRef(int entry, const std::string& trailing) {
    // Entry 6 with trailing "05" gives 00 '0' '5' 05. Missing trailing characters stay 0xFF and
    // those after the second are ignored.
    ByteString r = Bytes({0x00, 0xFF, 0xFF, entry - 1});
    for (size_t k = 0; k < trailing.size() && k < 2; ++k) r[k + 1] = trailing[k];
    return r;
}

// Refers to the extension by slot index, high byte first, not by its digits: slot 300 gives 11 00
// 01 2C.
ByteString ExtensionRef(int index) { return Bytes({0x11, 0x00, (index >> 8) & 0xFF, index & 0xFF}); }

// Extension slot i: entries 1..5 ("1".."5"), then 6..15 ("70".."79").
int EntryOf(int slot) { return slot < 500 ? slot / 100 + 1 : (slot - 500) / 100 + 6; }
// Keeps the last two digits and a leading zero, so 7 gives "07" and 123 gives "23".
std::string Two(int v) {
    std::string s = std::to_string(v % 100);
    return s.size() < 2 ? "0" + s : s;
}
// Must agree with GeneratedExtensionNumber and the plan: slot 523 is entry 6 ("70") with trailing
// "23", which reads as 7023.
ByteString ExtNumberRef(int slot) { return PlanRef(EntryOf(slot), Two(slot % 100)); }

// Used both for writing the plan row and for building group references, so the two move together.
constexpr int IcdEntry = 22;
ByteString GroupRef(int group) { return PlanRef(IcdEntry, Two(group)); }

// CP1252 letters: ä ö ü ß é è ñ ç å ø æ.
const std::vector<std::string> FirstNames = {
    "Anna", "J\xF6rg", "Ren\xE9", "Bj\xF8rn", "Fran\xE7oise", "M\xFCller", "Jos\xE9", "\xC5sa", "Stra\xDF" "e",
    "Zo\xEB", "Hans", "Ingrid", "Pedro", "Ma\xEFt\xE9", "Tom", "Eva", "\xC6lfric", "Nu\xF1" "ez", "Lars", "Kim"};
const std::vector<std::string> Places = {"Reception", "Office", "Lager", "Caf\xE9", "Salle", "K\xFC" "che",
                                         "Lobby", "Desk", "Fax", "Door"};

// Of ten draws, one gives no name, one a place, one an overlong text and seven a pair of first
// names. Speed dials pass their entry index as the slot.
std::string PersonName(TRandom& rng, int slot) {
    switch (rng.Below(10)) {
        case 0: return {};
        case 1: return Places[static_cast<size_t>(rng.Below(static_cast<int>(Places.size())))] + " " + std::to_string(slot);
        case 2: return "Extension " + std::to_string(slot) + " long name x";  // longer than the 23 read back
        default:
            return FirstNames[static_cast<size_t>(rng.Below(static_cast<int>(FirstNames.size())))] + " " +
                   FirstNames[static_cast<size_t>(rng.Below(static_cast<int>(FirstNames.size())))];
    }
}

std::string Digits(TRandom& rng, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += static_cast<char>('0' + rng.Below(10));
    return s;
}

// At most 22 characters: a prefix letter, 16 dial characters, then "P" and 4 digits. That stays
// within the 32 a slot's text field holds.
std::string DialString(TRandom& rng) {
    static const std::string dial = "0123456789#*";
    std::string s;
    switch (rng.Below(4)) {
        case 0: s = "T"; break;
        case 1: s = "F"; break;
        default: break;
    }
    int n = 3 + rng.Below(14);
    for (int k = 0; k < n; ++k) s += dial[static_cast<size_t>(rng.Below(static_cast<int>(dial.size())))];
    if (rng.Chance(10)) s += "P" + Digits(rng, 4);
    return s;
}

// Function codes of the key catalogue, with two the program does not know.
const std::vector<int> KeyCodes = {0,  5,   3,   4,   17,  16,  2,   128, 32,  33,  34,  35,  36,  37,  129, 48, 67,
                                   68, 161, 50,  160, 145, 131, 146, 162, 144, 64,  66,  38,  80,  147, 148, 81, 149,
                                   150, 114, 115, 116, 97, 98,  99,  96,  21,  135, 6,   8,   255, 200};

// Links between the blocks while they are built. KeyedSlots, UsedNdssKeys and the full-length
// DialBlock must be set before the first key record is made.
struct TProgrammeState {
    int Model = 0;
    // Slots below this have a number and flexible keys, so references to other extensions are
    // drawn from this range.
    int KeyedSlots = 0;
    int DialSlots = 0;
    // Slots below this are taken. It only grows, so two keys never share a dial string.
    int NextDialSlot = 0;
    std::vector<int> UsedNdssKeys;
    ByteString DialBlock;
};

// Returns the slot index to store in the key, or -1 once half of the slots are taken. The text is
// written straight into DialBlock, which must already hold the empty records.
int AllocateDialSlot(TProgrammeState& st, TRandom& rng) {
    // Keep half of the slots free for the keys a user adds.
    if (st.NextDialSlot >= st.DialSlots / 2) return -1;
    int slot = st.NextDialSlot++;
    Put(st.DialBlock, static_cast<size_t>(slot) * TDialStrings::RecSize, Counted(DialString(rng), 33));
    return slot;
}

// One 16-byte key record.
ByteString KeyRecord(int code, TProgrammeState& st, TRandom& rng, int ownSlot) {
    int b = 0, w = 0;
    ByteString e1 = NoNumber(), e2 = NoNumber();
    auto otherExtension = [&] { return rng.Below(st.KeyedSlots); };
    switch (code) {
        case 5: b = rng.Below(30); break;
        case 3: b = rng.Below(30); w = rng.Below(128); break;
        case 4: b = rng.Below(30); w = rng.Below(64); break;
        case 17: case 128: case 97: case 98: case 96: e1 = ExtNumberRef(otherExtension()); break;
        case 16: case 80: {
            int slot = AllocateDialSlot(st, rng);
            // With no dial slot left the key becomes an empty one. The recursion ends there, since
            // code 0 needs no resource.
            if (slot < 0) return KeyRecord(0, st, rng, ownSlot);
            w = slot;
            break;
        }
        case 2: b = rng.Below(30); e1 = GroupRef(1 + rng.Below(64)); break;
        case 35: case 36: case 37: b = rng.Below(64); break;
        case 50:
            switch (rng.Below(4)) {
                case 0: b = 1; w = 65535; break;
                case 1: b = 2; w = rng.Below(100); break;
                case 2: b = 1; w = 5; break;   // outside the known forms
                default: b = 3; w = 7; break;  // outside the known forms
            }
            break;
        case 160: case 131: e1 = GroupRef(1 + rng.Below(64)); break;
        case 145:
            b = rng.Below(4);  // 3 lies outside the known modes
            if (b == 2) e1 = GroupRef(1 + rng.Below(64));
            break;
        case 144:
            // The two ranges do not overlap: one draw in five gives b 4 to 6 with w 8 to 12, the
            // others b 0 to 3 with w 0 to 7.
            if (rng.Chance(20)) { b = 4 + rng.Below(3); w = 8 + rng.Below(5); }
            else { b = rng.Below(4); w = rng.Below(8); }
            break;
        case 38: b = rng.Below(8); break;
        case 150: w = rng.Below(8); break;
        case 21:
            // Without a used NDSS key there is nothing to point at, so the key is left empty.
            if (st.UsedNdssKeys.empty()) return KeyRecord(0, st, rng, ownSlot);
            b = st.UsedNdssKeys[static_cast<size_t>(rng.Below(static_cast<int>(st.UsedNdssKeys.size())))];
            break;
        case 8: {
            b = rng.Below(30);
            int delay = rng.Below(9);
            // Draws 0 to 6 are stored as they are, 7 becomes 255 and 8 becomes 9.
            w = delay < 7 ? delay : delay == 7 ? 255 : 9;  // 9 lies outside the ring delays
            e2 = ExtensionRef(otherExtension());
            break;
        }
        case 255: case 200: b = rng.Below(256); w = static_cast<int>(rng.Next() & 0xFFFF); break;
        default: break;
    }
    ByteString r = Bytes({code, b, (w >> 8) & 0xFF, w & 0xFF});
    r += e1;
    r += e2;
    // An empty key takes no draw here and ends in zeros, so empty keys are all the same 16 bytes.
    r += code == 0 ? ByteString(4, '\0') : rng.Filler(4);  // kept as read
    return r;
}

// Code 0 is also one of the 48 catalogue entries, so about 26.6 % of the picks are empty keys (25
// + 75 / 48).
int PickCode(TRandom& rng) {
    if (rng.Chance(25)) return 0;
    return KeyCodes[static_cast<size_t>(rng.Below(static_cast<int>(KeyCodes.size())))];
}

std::string Label(TRandom& rng, int key) {
    switch (rng.Below(6)) {
        case 0: case 1: return {};
        case 2: return "Line " + std::to_string(key);
        case 3: return "B\xFCro " + std::to_string(key);
        case 4: return "\xC9quipe caf\xE9 tr\xE8s longue";  // longer than the 15 read back
        default: return FirstNames[static_cast<size_t>(rng.Below(static_cast<int>(FirstNames.size())))];
    }
}

}  // namespace

// Models up to 1 get a fixed record count that does not come from the key slots. Records past the
// key slots are still written, but without number or name.
int GeneratedExtensionCount(int model) { return model <= 1 ? 304 : TFlexButtons::ModelExtCount(model); }

// Slot 99 gives "199" and slot 523 gives "7023". The split at 500 must match EntryOf.
std::string GeneratedExtensionNumber(int slot) {
    std::string leading = slot < 500 ? std::to_string(slot / 100 + 1) : "7" + std::to_string((slot - 500) / 100);
    return leading + Two(slot % 100);
}

std::map<ByteString, ByteString> MakeProgrammeBlocks(int model, uint32_t seed) {
    // The model goes into the top byte of the seed, so models given the same seed still draw
    // different data.
    TRandom rng(seed ^ (static_cast<uint32_t>(model) << 24));
    std::map<ByteString, ByteString> blocks;
    TProgrammeState st;
    st.Model = model;
    st.KeyedSlots = TFlexButtons::ModelExtCount(model);
    const int extCount = GeneratedExtensionCount(model);

    // Flexible numbering: the plan, then the feature numbers.
    ByteString plan;
    // Each entry takes 8 bytes: a 4-byte counted prefix, the count of further digits and three
    // zeros. Entry 7 is 02 '7' '1' FF 02 00 00 00. Entries without a branch are written empty, so
    // that later entries keep their position.
    for (int j = 1; j <= 64; ++j) {
        std::string leading;
        int more = 0;
        if (j <= 5) { leading = std::to_string(j); more = 2; }
        else if (j <= 15) { leading = "7" + std::to_string(j - 6); more = 2; }
        else if (j == 16) { leading = "0"; more = 0; }
        else if (j == 17) { more = 3; }  // no leading digits: never matches
        else if (j == IcdEntry) { leading = "6"; more = 2; }
        else if (j == 23) { leading = "8"; more = 3; }
        plan += Counted(leading, 4);
        plan += static_cast<char>(more);
        plan += ByteString(3, '\0');
    }
    blocks[BlockIdOf(TFlexNumber::PlanAddress)] = plan;
    ByteString features;
    for (int k = 0; k < 128; ++k) {
        // Outside index 3, even indexes get "*" and odd ones "#": 4 gives "*14" and 5 gives "#15".
        // From 64 on the record is empty.
        std::string f;
        if (k == 3) f = "*7";
        else if (k < 64) f = (k % 2 ? "#" : "*") + std::to_string(10 + k);
        features += Counted(f, 8);
    }
    blocks[BlockIdOf(TFlexNumber::FeatureAddress)] = features;

    // Extensions: number, name, COS; the records without a key slot have no number.
    ByteString main, cos;
    // Both blocks are indexed by slot and must grow together: 80 bytes per extension in main (4 +
    // 24 + 52) and 16 in cos.
    for (int i = 0; i < extCount; ++i) {
        main += i < st.KeyedSlots ? ExtNumberRef(i) : NoNumber();
        main += Counted(i < st.KeyedSlots ? PersonName(rng, i) : std::string(), 24);
        main += rng.Filler(52);
        cos += static_cast<char>(rng.Below(64));
        cos += rng.Filler(15);
    }
    blocks[BlockIdOf(TMainExtParameters::MainAddress)] = main;
    blocks[BlockIdOf(TMainExtParameters::CosAddressLarge)] = cos;

    // Speed dials, partly filled.
    ByteString speed;
    for (int i = 0; i < TSpeedDials::EntryCount; ++i) {
        std::string name, number;
        // An unfilled entry still gets its full 68-byte record, with length 0 in both texts, so an
        // entry's index fixes its offset.
        if (rng.Chance(45)) {
            name = rng.Chance(15) ? std::string() : PersonName(rng, i);
            number = (rng.Chance(70) ? "9" : "") + Digits(rng, 6 + rng.Below(8));
            if (rng.Chance(10)) number += "#" + Digits(rng, 3);
            if (i == 7) number = "0" + Digits(rng, 30);  // the longest the table reads back
        }
        speed += Counted(name, 24);
        speed += Counted(number, 33);
        speed += rng.Filler(11);
    }
    blocks[BlockIdOf(TSpeedDials::Address)] = speed;

    // ICD groups: raw records, not interpreted.
    int groups = (model == 5 || model == 6) ? 128 : 64;
    blocks[BlockIdOf(TICDgroups::Address)] = rng.Filler(static_cast<size_t>(groups) * TICDgroups::RecSize);

    // NDSS keys: record 0 is no key; about two thirds in use.
    ByteString ndss;
    for (int k = 0; k < TNDSSkeyTable::RecCount; ++k) {
        ByteString rec = rng.Filler(TNDSSkeyTable::RecSize);
        // Record 0 is ruled out before the draw, so it is never listed as used.
        bool used = k > 0 && rng.Chance(65);
        // Each state is written with two different values, so a reader has to handle both.
        rec[4] = static_cast<char>(used ? (rng.Chance(50) ? 0x00 : 0x06) : (rng.Chance(50) ? 0x01 : 0xFF));
        // Key 123 gets "20123": a "2", then the hundreds and the rest as two digits each.
        Put(rec, 7, Counted(used ? "2" + Two(k / 100) + Two(k) : std::string(), 13));
        if (used) st.UsedNdssKeys.push_back(k);
        ndss += rec;
    }
    blocks[BlockIdOf(TNDSSkeyTable::Address)] = ndss;

    // Dial strings: all empty until the keys take slots.
    st.DialSlots = TDialStrings::ModelSlotCount(model);
    // The key loop overwrites these records in place, so the whole block has to be laid out before
    // it. A slot that is never taken keeps length 0.
    ByteString emptySlot = Counted(std::string(), 33) + ByteString(3, '\0');
    st.DialBlock.reserve(static_cast<size_t>(st.DialSlots) * TDialStrings::RecSize);
    for (int i = 0; i < st.DialSlots; ++i) st.DialBlock += emptySlot;

    // Flexible keys: every code of the catalogue on the first slots, then a mix.
    bool upper = TFlexButtons::HasUpperBlocks(model);
    // The 84 keys are 36 in the lower block and 48 in the upper one. The 48 labels per slot belong
    // to a block of their own.
    int keysPerSlot = upper ? 84 : 36;
    ByteString lower, upperKeys, labels;
    for (int i = 0; i < st.KeyedSlots; ++i) {
        for (int key = 1; key <= keysPerSlot; ++key) {
            // Numbers the keys across slots. With 36 keys per slot, the 48 codes fill slot 0 and
            // the first 12 keys of slot 1; with 84 they all fit in slot 0.
            int sequence = i * keysPerSlot + key - 1;
            int code = sequence < static_cast<int>(KeyCodes.size()) ? KeyCodes[static_cast<size_t>(sequence)]
                                                                    : PickCode(rng);
            ByteString rec = KeyRecord(code, st, rng, i);
            (key <= 36 ? lower : upperKeys) += rec;
        }
        if (upper)
            for (int key = 1; key <= 48; ++key) labels += Counted(Label(rng, key), 16);
    }
    // A long dial string in the last slot in use shows the 32-character limit.
    if (st.NextDialSlot < st.DialSlots)
        Put(st.DialBlock, static_cast<size_t>(st.NextDialSlot++) * TDialStrings::RecSize,
            Counted("T" + Digits(rng, 31), 33));
    // Stored only now, because this copies the block and the keys above were still writing dial
    // strings into it.
    blocks[BlockIdOf(TDialStrings::Address)] = st.DialBlock;
    blocks[TFlexButtons::BlockId] = lower;
    // On other models these ids are absent from the map, not present with empty data.
    if (upper) {
        blocks[TFlexButtons::UpperBlockId] = upperKeys;
        blocks[TFlexButtons::LabelBlockId] = labels;
    }
    return blocks;
}

}  // namespace pbx
