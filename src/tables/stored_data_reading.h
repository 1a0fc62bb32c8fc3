#pragma once
// While a TStoredDataReading lives, the tables it names read what they hold
// outside their edit (Blocks: the PBX's data as far as the program knows)
// instead of their working copies, so a view can show what an edited key or
// row was before the edit. The working copies are untouched; nothing may be
// changed through the tables meanwhile.
#include <initializer_list>
#include <vector>

#include "tables/pbx_data_base.h"

namespace pbx {

class TStoredDataReading {
public:
    explicit TStoredDataReading(std::initializer_list<TPbxBaseData*> tables) {
        for (TPbxBaseData* t : tables)
            if (t != nullptr) {
                Tables.push_back({t, t->Editing});
                t->Editing = false;
            }
    }
    ~TStoredDataReading() {
        for (const auto& [table, editing] : Tables) table->Editing = editing;
    }
    TStoredDataReading(const TStoredDataReading&) = delete;
    TStoredDataReading& operator=(const TStoredDataReading&) = delete;

private:
    struct TSaved {
        TPbxBaseData* Table;
        bool Editing;
    };
    std::vector<TSaved> Tables;
};

}  // namespace pbx
