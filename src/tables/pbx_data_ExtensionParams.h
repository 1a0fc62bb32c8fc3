#pragma once
// TMainExtParameters: the extension table, for every extension slot its
// directory number (a number reference), its name and its class of service.
#include <cstdint>
#include <string>

#include "tables/pbx_data_base.h"

namespace pbx {

class TFlexNumber;

// Result codes of the field accessors.
enum ExtResult : int {
    erDone = 0,
    erNumber = 1,       // not decodable, not encodable, or not found
    erNotValid = 2,     // a table the operation needs is not valid
    erOutOfRange = 3,   // record index out of range, or COS outside 1..64
};

class TMainExtParameters : public TPbxBaseData {
public:
    static const TPbxDataClass Class;
    TMainExtParameters(TKXTDAcomm& comm, TTableRegistry* registry = nullptr);
    const TPbxDataClass& ClassType() const override { return Class; }

    const int MainRecSize = 80;
    const int CosRecSize = 16;
    int ExtCount = 304;

    static const ByteString MainAddress;        // 02 02 25 0A 02 00
    static const ByteString CosAddressSmall;    // 01 02 25 0A 01 01 (models 0 and 1)
    static const ByteString CosAddressLarge;    // 02 02 25 0A 01 01 (models 2 to 6)

    bool WriteToPBX() override;
    bool IsValid() const override;
    int BlockRecordSize(int index) const override { return index == 0 ? MainRecSize : CosRecSize; }
    int64_t ExpectedReadBytes() const override;

    // Record index i is 0-based. Results are ExtResult codes.
    int GetExtNumber(const TFlexNumber& flex, int i, std::string& text) const;
    int SetExtNumber(const TFlexNumber& flex, int i, const std::string& text);
    int GetExtName(int i, std::string& text) const;  // bytes in the ANSI code page
    int SetExtName(int i, const std::string& text);
    int GetCOS(int i, int& cos) const;
    int SetCOS(int i, int16_t cos);
    // The first record whose number equals the text; erDone with its index,
    // else erNumber (also for the empty text).
    int FindExtension(const TFlexNumber& flex, const std::string& text, int& index) const;

    // GetExtNumber with a bound on reference steps: a record whose number is
    // a reference to another record is decoded when `followReference`, and
    // the target's own reference is never followed.
    int ExtNumberAt(const TFlexNumber& flex, int i, std::string& text, bool followReference) const;

protected:
    bool ReadBlocks() override;

private:
    int CheckRecord(int i) const;
};

}  // namespace pbx
