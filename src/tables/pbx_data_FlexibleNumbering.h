#pragma once
// TFlexNumber: the flexible numbering, 64 numbering plan entries (leading
// digits and a count of additional digits) and 128 feature numbers. Read only;
// it turns stored directory numbers into digits and back.
#include <string>

#include "tables/pbx_data_base.h"

namespace pbx {

class TFlexNumber : public TPbxBaseData {
public:
    static const TPbxDataClass Class;
    TFlexNumber(TKXTDAcomm& comm, TTableRegistry* registry = nullptr);
    const TPbxDataClass& ClassType() const override { return Class; }

    const int RecSize = 8;
    const int PlanCount = 64;
    const int FeatureCount = 128;

    static const ByteString PlanAddress;     // 01 12 21 03 02 00
    static const ByteString FeatureAddress;  // 01 02 42 01 01 01

    bool WriteToPBX() override;
    bool IsValid() const override;
    int BlockRecordSize(int) const override { return RecSize; }
    int64_t ExpectedReadBytes() const override;

    // Plan entry j is 1..64; empty / 0 when not valid or j out of range.
    std::string LeadingDigits(int j) const;
    int AdditionalDigits(int j) const;
    // Feature number k is 0..127; empty when not valid or k out of range.
    std::string FeatureNumber(int k) const;
    // The first plan entry whose leading digits begin the number and whose
    // leading-digit length plus additional digits equals its length; 0 if none.
    int FindPlan(const std::string& number) const;
    // The entry and the trailing part (the last n characters, at most 4).
    bool SplitNumber(const std::string& number, int& entry, std::string& trailing) const;

protected:
    bool ReadBlocks() override;
};

}  // namespace pbx
