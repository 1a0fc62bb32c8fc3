#pragma once
// TConnectDlg: "Communication setup". Shows the connection settings on three
// tabs (LAN, RS232, USB: the tab chosen is the link used), the PBX model and
// the password; "Connect" hands the values back, "Cancel" changes nothing.
#include <QDialog>
#include <QStringList>

#include "settings/connect_data.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTreeWidget;

namespace pbx {

class TVTRsimplePropEdit;

class TConnectDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally. On "Connect" stores the values into the
    // settings and returns true; otherwise they stay as they were. `status`
    // is shown on the dialog's status line (what loading the settings replaced).
    static bool Execute(TConnectData& settings, QWidget* parent = nullptr, const QString& status = {},
                        const QString& details = {});

    TConnectDlg(const TConnectData& settings, QWidget* parent, const QString& status, const QString& details = {});

    // The serial ports offered: COM1..COM8, then the serial adapters the
    // system has, then `current` when it is none of these.
    static QStringList SerialPorts(const QString& current);

    // The values shown, as settings; false (and the status line says why) when
    // one of them cannot be taken.
    bool Store(TConnectData& settings);
    void SetStatus(const QString& text, const QString& details = {});

public slots:
    void accept() override;

private:
    TConnectData Result;
    QTabWidget* PageControl;
    QTreeWidget* VTRlan;
    QTreeWidget* VTRrs232;
    TVTRsimplePropEdit* LanEditor;
    TVTRsimplePropEdit* Rs232Editor;
    QComboBox* PBXmodelCb;
    QLineEdit* PswEdit;
    QLabel* StatusLine;
    QStringList Ports;
};

}  // namespace pbx
