#pragma once
// Storing a view's rows into its table for "Send to PBX", record by record:
// a record the table cannot store (a name its code page lacks, a number it
// cannot hold) is left as the PBX holds it and named, and the other records
// go. One refused record never holds back the rest.
#include <functional>
#include <string>
#include <vector>

#include "views/import_report.h"
#include "views/row_editor.h"

namespace pbx {

class TPbxBaseData;

struct TRecordsStored {
    // The refusals of the first store, one line per refused record
    // ("Speed dial 4: the name 'Łukasz' was refused (...)").
    std::vector<std::string> Refused;
    // The rows refused, with the texts the user gave them: kept as unsent
    // edits after the send.
    std::vector<TRowsEditor::TRowChange> KeptRows;
    // Whether the table's working copy holds anything to send.
    bool AnyStored = false;
};

// Runs `save` (it stores `work` into the table's working copy and reports
// with TImportReport::RefusedRows) inside table.BeginEdit(); a refused row of
// `work` is set back to what the editor says the PBX holds and the store runs
// again, until nothing is refused (setting one row back may make another
// refused, e.g. an extension number taken back). The working copy is left
// open: the caller commits it to send, or cancels it.
TRecordsStored StoreRecordByRecord(TPbxBaseData& table, TDoubleStringList& work, const TRowsEditor& editor,
                                   const std::function<TImportReport()>& save);

}  // namespace pbx
