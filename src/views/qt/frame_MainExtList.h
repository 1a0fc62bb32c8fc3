#pragma once
// TMainExtFrame: the extensions view. Number, name and COS of every extension
// record, edited in place and sent to the PBX; numbers are checked against the
// numbering plan and the other rows as they are typed and again before a send.
#include <memory>

#include "views/extension_rows.h"
#include "views/frame_MainExtList.h"
#include "views/qt/frame_rows.h"

namespace pbx {

class TMainExtFrame : public TRowsFrame {
    Q_OBJECT
public:
    explicit TMainExtFrame(TViewHost& host);
    ~TMainExtFrame() override;

    const TMainExtDSlist& Rows() const { return List; }
    TExtensionRowsEditor& RowsEditor() { return *ExtEditor; }

    // "Where used": the keys, NDSS keys and speed dials naming the number of
    // the current row, in a list that jumps to each.
    void WhereUsedClick();
    int UnsentCount() const override;

protected:
    void SendRows() override;
    bool CheckTablesRead(const QString& refused) override;
    TSentParts SentParts() const override;
    std::string ProposedName() const override;
    const TPbxBaseData& SentTable() const override;
    std::string TableName() const override { return "Extensions"; }
    void StoreRows(TPbxBaseData& table) override;
    void ReloadRows() override;
    void SaveRowsTo(const std::string& path) override;
    std::string LoadRowsFrom(const std::string& path) override;

private:
    // References to extensions (frame_MainExtList_references.cpp).
    void SetUpReferences();
    // A number typed into a row: keys pointing at its old number are offered
    // the new one, in the same undo step.
    void OfferRenumbering(int row, const QString& oldNumber);
    // Sends the keys the renumbering changed (after the extensions); false
    // with the failure when the PBX did not take them.
    bool SendRenumberedKeys(std::string& failure, TTableOutcome& outcome);

    TMainExtDSlist List;
    std::unique_ptr<TExtensionRowsEditor> ExtEditor;
    bool KeysEdited = false;  // the keys table's working copy is this view's
};

}  // namespace pbx
