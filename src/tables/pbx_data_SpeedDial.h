#pragma once
// TSpeedDials: the system speed dial table, 1000 entries of name and number.
#include <string>

#include "tables/pbx_data_base.h"

namespace pbx {

class TSpeedDials : public TPbxBaseData {
public:
    static const TPbxDataClass Class;
    TSpeedDials(TKXTDAcomm& comm, TTableRegistry* registry = nullptr);
    const TPbxDataClass& ClassType() const override { return Class; }

    static constexpr int EntryCount = 1000;
    static constexpr int RecSize = 68;
    // Record-addressed requests: 962 records (65416 bytes), then the other 38.
    static constexpr int FirstPart = 962;
    static const ByteString Address;  // 01 02 42 01 04 00

    bool WriteToPBX() override;
    bool IsValid() const override;
    int BlockRecordSize(int) const override { return RecSize; }
    int64_t ExpectedReadBytes() const override;

    // Entry i is 0..999; outside that, or on a block too short for the entry,
    // the texts read empty and nothing is written. Texts in the ANSI code page.
    void GetSpeedDial(int i, std::string& number, std::string& name) const;
    void SetSpeedDial(int i, const std::string& number, const std::string& name);

protected:
    bool ReadBlocks() override;
};

}  // namespace pbx
