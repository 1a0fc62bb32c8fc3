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

protected:
    void SendRows() override;
    bool CheckTablesRead(const QString& refused) override;
    std::string ProposedName() const override;
    const TPbxBaseData& SentTable() const override;
    std::string TableName() const override { return "Extensions"; }
    void StoreRows(TPbxBaseData& table) override;
    void ReloadRows() override;
    void SaveRowsTo(const std::string& path) override;
    std::string LoadRowsFrom(const std::string& path) override;

private:
    TMainExtDSlist List;
    std::unique_ptr<TExtensionRowsEditor> ExtEditor;
};

}  // namespace pbx
