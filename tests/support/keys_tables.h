#pragma once
// A small PBX programme for the flexible-keys tests: the flexible numbering,
// the extension table, the dial strings, the NDSS keys and the flexible keys,
// held in a registry over a fake communication object.
//
// Numbering: extensions 1xx (plan entry 1), ICD groups 6xx (plan entry 22),
// feature number 3 (the NDSS prefix) "7".
#include <memory>
#include <string>
#include <vector>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/fake_comm.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/table_registry.h"

namespace pbx::test {

class KeysTables {
public:
    // model 4 holds keys 1..84 and labels; 0..3 keys 1..36 only.
    explicit KeysTables(int model = 4, std::vector<std::string> extensions = {"101", "102", "103", "104"},
                        int dialSlots = 16);

    TFakeComm Comm;
    TTableRegistry Registry;
    std::unique_ptr<TFlexNumber> Flex;
    std::unique_ptr<TMainExtParameters> Ext;
    std::unique_ptr<TDialStrings> Dial;
    std::unique_ptr<TNDSSkeyTable> Ndss;
    std::unique_ptr<TFlexButtons> Keys;

    void SetPlan(int entry, const std::string& leading, int additional);
    void SetFeature(int k, const std::string& number);
    void SetNdssKey(int k, const std::string& digits, bool used = true);
    // Writes key b of an extension straight into the record (code, byte, word).
    void PutKey(const std::string& ext, int b, int code, int paramB, int paramW);
    // Key b of an extension as the table decodes it.
    TFBFbinData Key(const std::string& ext, int b) const;
    // Slots of the dial strings table that hold a string.
    std::vector<int> UsedDialSlots() const;
};

// A counted text field: length byte, the characters, 0xFF up to width bytes.
ByteString CountedField(const std::string& text, int width);

}  // namespace pbx::test
