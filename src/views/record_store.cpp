#include "views/record_store.h"

#include <set>

#include "tables/pbx_data_base.h"

namespace pbx {

TRecordsStored StoreRecordByRecord(TPbxBaseData& table, TDoubleStringList& work, const TRowsEditor& editor,
                                   const std::function<TImportReport()>& save) {
    TRecordsStored stored;
    std::set<size_t> setBack;
    const size_t width = editor.ColumnNames().size();
    table.BeginEdit();
    TImportReport report = save();
    // Every round sets back at least one more row, so this ends; a row set
    // back to the PBX's own texts is not set back again.
    for (;;) {
        bool setBackMore = false;
        for (size_t i = 0; i < report.RefusedRows.size(); ++i) {
            const size_t row = report.RefusedRows[i];
            if (row >= work.Count() || !setBack.insert(row).second) continue;
            setBackMore = true;
            if (i < report.Refused.size()) stored.Refused.push_back(report.Refused[i]);
            stored.KeptRows.push_back({row, work.Row(row)});
            TStringList held;
            for (size_t col = 0; col < width; ++col) held.push_back(editor.HeldCell(row, col));
            work.Row(row) = held;
        }
        if (!setBackMore) break;
        table.CancelEdit();
        table.BeginEdit();
        report = save();
    }
    stored.AnyStored = report.AnyStored();
    return stored;
}

}  // namespace pbx
