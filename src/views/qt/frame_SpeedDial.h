#pragma once
// TSpeedDialFrame: the speed-dial view. The 1000 system speed dials, name and
// number, edited in place and sent to the PBX.
#include <memory>

#include "views/frame_SpeedDial.h"
#include "views/qt/frame_rows.h"
#include "views/speed_dial_rows.h"

namespace pbx {

class TSpeedDialFrame : public TRowsFrame {
    Q_OBJECT
public:
    explicit TSpeedDialFrame(TViewHost& host);
    ~TSpeedDialFrame() override;

    const TSpeedDialDSlist& Rows() const { return List; }
    TSpeedDialRowsEditor& RowsEditor() { return *SpdEditor; }

protected:
    void SendRows() override;
    bool CheckTablesRead(const QString& refused) override;
    std::string ProposedName() const override;
    const TPbxBaseData& SentTable() const override;
    std::string TableName() const override { return "Speed dials"; }
    void StoreRows(TPbxBaseData& table) override;
    void ReloadRows() override;
    void SaveRowsTo(const std::string& path) override;
    std::string LoadRowsFrom(const std::string& path) override;

private:
    TSpeedDialDSlist List;
    std::unique_ptr<TSpeedDialRowsEditor> SpdEditor;
};

}  // namespace pbx
