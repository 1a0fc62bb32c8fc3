#pragma once
// TICDgroups: the ICD group table, held as one raw image and not interpreted.
#include "tables/pbx_data_base.h"

namespace pbx {

class TICDgroups : public TPbxBaseData {
public:
    static const TPbxDataClass Class;
    TICDgroups(TKXTDAcomm& comm, TTableRegistry* registry = nullptr);
    const TPbxDataClass& ClassType() const override { return Class; }

    static constexpr int RecSize = 52;
    static const ByteString Address;  // 01 02 25 04 01 00
    int GroupCount = 0;

    // Refuses (false, no transfer) when no group is held or the image does not fit GroupCount.
    bool WriteToPBX() override;
    bool IsValid() const override;
    int BlockRecordSize(int) const override { return RecSize; }
    int64_t ExpectedReadBytes() const override;

protected:
    // Record-addressed on every model: 128 groups on models 5 and 6, else 64.
    bool ReadBlocks() override;
};

}  // namespace pbx
