/*
 * Builds and runs the modal connection dialog. Execute constructs it from the caller's settings;
 * the constructor keeps a copy in Result and fills the widgets from it. Connect leads to accept,
 * which lets Store check the widgets and translate them back into a copy, and only a complete set
 * replaces Result and then the caller's settings. Lists are exchanged by position: tab, model and
 * combo indexes are the stored numbers, and the order of grid rows is the order in which Store
 * reads them.
 */
#include "settings/qt/connect_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "editors/qt/CustomCaptionLabel.h"
#include "editors/qt/VTR_simple_property_editor.h"
#include "settings/ini_file.h"
#include "settings/pbx_models.h"

namespace pbx {
namespace {

// The window is fixed at 393 x 225; StatusHeight is added below that only while there is a status
// text, which makes 247.
constexpr int ClientWidth = 393;
constexpr int ClientHeight = 225;
constexpr int StatusHeight = 22;
constexpr int ColumnWidth = 90;
constexpr int CaptionRadius = 16;

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QStringList Items(std::string_view list) {
    QStringList items;
    for (const auto& item : CommaItems(list)) items << QString::fromStdString(item);
    return items;
}

// The grid belongs to its page, which deletes it. It starts at (9, 25) and is 180 wide, so it ends
// at x = 189, left of the model and password fields at x = 212. Two rows give a height of 48, five
// rows 120.
QTreeWidget* MakeGrid(QWidget* page, const char* name, int rows) {
    auto* grid = new QTreeWidget(page);
    grid->setObjectName(name);
    grid->setColumnCount(2);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setGeometry(9, 9 + CaptionRadius, 2 * ColumnWidth, rows * 24);
    return grid;
}

// The position of a shown value in its list, or the default when it is none of them.
int IndexOr(std::string_view list, const QString& value, int def) {
    const int index = CommaIndex(list, value.toStdString());
    return index < 0 ? def : index;
}

}  // namespace

QStringList TConnectDlg::SerialPorts(const QString& current) {
    QStringList ports = Items(connect_dlg::rs232ports);
#ifndef _WIN32
    // Where an installer's cable really is: USB serial adapters.
    const QDir dev("/dev");
    // Device nodes are not regular files, so QDir::Files alone would not list them; QDir::System
    // brings them in. They are sorted by name, and the full path is what gets offered and stored.
    for (const QString& name : dev.entryList({"ttyUSB*", "ttyACM*"}, QDir::System | QDir::Files, QDir::Name))
        ports << dev.filePath(name);
#endif
    // Keeps a saved device selectable while its adapter is unplugged. The contains test avoids
    // offering it twice.
    if (!current.isEmpty() && !ports.contains(current)) ports << current;
    return ports;
}

// Only fills the widgets. Result starts as a full copy of the settings, so fields without a widget
// come through the dialog unchanged.
TConnectDlg::TConnectDlg(const TConnectData& settings, QWidget* parent, const QString& status,
                         const QString& details)
    : QDialog(parent), Result(settings) {
    setObjectName("ConnectDlg");
    setWindowTitle("Communication setup");
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl1");
    PageControl->setGeometry(0, 0, ClientWidth, ClientHeight);
    auto* lanPage = new QWidget;
    lanPage->setObjectName("LanTab");
    auto* rsPage = new QWidget;
    rsPage->setObjectName("Rs232Tab");
    auto* usbPage = new QWidget;
    usbPage->setObjectName("UsbTab");
    // The tab index is stored as ChannelId: 0 for LAN, 1 for RS232, 2 for USB. Changing the order
    // of these calls changes the meaning of settings already saved.
    PageControl->addTab(lanPage, "LAN");
    PageControl->addTab(rsPage, "RS232");
    PageControl->addTab(usbPage, "USB");

    // LAN: address and port.
    VTRlan = MakeGrid(lanPage, "VTRlan", 2);
    LanEditor = new TVTRsimplePropEdit(VTRlan);
    const QStringList lanCaptions = Items(connect_dlg::lancaptions);
    // Store reads these rows back by position, the address as value 0 and the port as value 1, so
    // a new row must not be put before them.
    LanEditor->AddRow(pkIpAddress, lanCaptions[0], QString::fromStdString(settings.IPaddr));
    LanEditor->AddRow(pkNumber, lanCaptions[1], QString::number(settings.IPport));

    // RS232: port, speed, parity, word length, stop bits; a value outside its list shows empty.
    VTRrs232 = MakeGrid(rsPage, "VTRrs232", 5);
    Rs232Editor = new TVTRsimplePropEdit(VTRrs232);
    const QStringList rsCaptions = Items(connect_dlg::rs232captions);
    Ports = SerialPorts(QString::fromStdString(settings.SerialDevice));
    // A named device takes precedence over the COM number. COMport counts from 1 while the list
    // counts from 0, so COMport 3 picks item 2.
    const QString port = !settings.SerialDevice.empty()
                             ? QString::fromStdString(settings.SerialDevice)
                             : QString::fromStdString(CommaItem(connect_dlg::rs232ports, settings.COMport - 1));
    // Adds one combo row. The choices go in as a single string, each in double quotes and joined
    // with commas, as in "COM1","COM2". The row number only picks the caption; the position comes
    // from the order of the calls, so both must agree with the indexes used in Store.
    auto addChoice = [&](int row, const QStringList& choices, const QString& value) {
        QStringList quoted;
        for (const QString& c : choices) quoted << '"' + c + '"';
        Rs232Editor->AddRow(pkCombo, rsCaptions[row], value, quoted.join(','));
    };
    addChoice(0, Ports, port);
    // Speed, parity, word length and stop bits are stored as indexes into their lists, counted
    // from 0, not as the values shown. Inserting an item in a list shifts what saved settings
    // mean.
    addChoice(1, Items(connect_dlg::rs232speeds), Q(CommaItem(connect_dlg::rs232speeds, settings.Speed)));
    addChoice(2, Items(connect_dlg::rs232setupparity), Q(CommaItem(connect_dlg::rs232setupparity, settings.Parity)));
    addChoice(3, Items(connect_dlg::rs232setupword), Q(CommaItem(connect_dlg::rs232setupword, settings.WordLen)));
    addChoice(4, Items(connect_dlg::rs232setupstop), Q(CommaItem(connect_dlg::rs232setupstop, settings.StopBits)));
    for (QTreeWidget* grid : {VTRlan, VTRrs232}) {
        grid->setColumnWidth(0, ColumnWidth);
        grid->setColumnWidth(1, ColumnWidth);
    }
    new TCustomCaptionLabel(VTRlan, "TCP/IP");
    new TCustomCaptionLabel(VTRrs232, "RS232");

    // On every tab: the model and the password.
    auto* modelLabel = new QLabel("PBX model:", this);
    // The fields from here on are children of the dialog, not of a page, so switching tabs does
    // not hide them. They are created after PageControl because later siblings are stacked above
    // earlier ones; created first, they would be covered by it.
    modelLabel->setGeometry(212, 34, 170, 18);
    PBXmodelCb = new QComboBox(this);
    PBXmodelCb->setObjectName("PBXmodelCb");
    for (auto name : PbxModelNames) PBXmodelCb->addItem(Q(name));
    // The index in PbxModelNames is the stored model number, so that list's order matters too.
    PBXmodelCb->setCurrentIndex(settings.PbxModelId);
    PBXmodelCb->setGeometry(212, 54, 170, 26);
    modelLabel->setBuddy(PBXmodelCb);
    auto* pswLabel = new QLabel("Password:", this);
    pswLabel->setObjectName("PswLabel");
    // Without this a label does not paint its background, and the red set below would not show.
    pswLabel->setAutoFillBackground(true);
    QPalette red = pswLabel->palette();
    red.setColor(QPalette::Window, Qt::red);
    pswLabel->setPalette(red);
    pswLabel->setGeometry(212, 90, 170, 18);
    PswEdit = new QLineEdit(this);
    PswEdit->setObjectName("PswEdit");
    PswEdit->setEchoMode(QLineEdit::Password);
    PswEdit->setText(QString::fromStdString(settings.Password));
    PswEdit->setGeometry(212, 110, 170, 26);
    pswLabel->setBuddy(PswEdit);

    auto* connectBtn = new QPushButton("Connect", this);
    connectBtn->setObjectName("ConnectBtn");
    connectBtn->setDefault(true);
    connectBtn->setGeometry(212, 186, 82, 27);
    auto* cancelBtn = new QPushButton("Cancel", this);
    cancelBtn->setObjectName("CancelBtn");
    cancelBtn->setGeometry(300, 186, 82, 27);
    // Goes to the overridden accept, which can refuse and leave the dialog open.
    connect(connectBtn, &QPushButton::clicked, this, &TConnectDlg::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &TConnectDlg::reject);

    StatusLine = new QLabel(this);
    StatusLine->setObjectName("StatusLine");
    // Lies just below the normal client area, so it is out of sight until SetStatus makes the
    // window taller.
    StatusLine->setGeometry(6, ClientHeight, ClientWidth - 12, StatusHeight);
    // The text can quote what the user typed as a port, so it must not be interpreted as rich
    // text.
    StatusLine->setTextFormat(Qt::PlainText);
    QPalette warn = StatusLine->palette();
    warn.setColor(QPalette::WindowText, QColor(160, 0, 0));
    StatusLine->setPalette(warn);
    // Needs StatusLine to exist and also gives the window its fixed size, so it is called even
    // with an empty status.
    SetStatus(status, details);

    PageControl->setCurrentIndex(settings.ChannelId);
}

// Shows a message and grows the window to make room, or hides the line and shrinks it back when
// the text is empty. Without details the tooltip repeats the text, which helps when the line is
// cut off.
void TConnectDlg::SetStatus(const QString& text, const QString& details) {
    StatusLine->setText(text);
    StatusLine->setToolTip(details.isEmpty() ? text : details);
    StatusLine->setVisible(!text.isEmpty());
    setFixedSize(ClientWidth, ClientHeight + (text.isEmpty() ? 0 : StatusHeight));
}

// Checks everything that can be refused before the first assignment, so s is untouched when this
// returns false. The LAN port and address are checked whichever tab is selected.
bool TConnectDlg::Store(TConnectData& s) {
    // Both grids are committed before any value is read from them.
    LanEditor->CommitEdit();
    Rs232Editor->CommitEdit();
    const QStringList lan = LanEditor->GetValues();
    const QString portText = lan.value(1).trimmed();
    const auto ipPort = ParseInteger(portText.toStdString());
    // Text that is no number and numbers outside the range end up here alike: 70000 is refused
    // just as an empty port is.
    if (!ipPort || *ipPort < 1 || *ipPort > 65535) {
        SetStatus(QString("Port \"%1\" is not a TCP port: enter a number from 1 to 65535.").arg(portText));
        return false;
    }
    if (lan.value(0).trimmed().isEmpty()) {
        SetStatus("Enter the PBX's address (for example 192.168.1.1).");
        return false;
    }
    s.ChannelId = PageControl->currentIndex();
    // With no model selected the index is -1, and model 1 is stored instead.
    s.PbxModelId = PBXmodelCb->currentIndex() < 0 ? 1 : PBXmodelCb->currentIndex();
    s.Password = PswEdit->text().toStdString();
    const QStringList rs = Rs232Editor->GetValues();
    // Reverses the choice made in the constructor. "COM3" is found at index 2 and gives COMport 3
    // with an empty SerialDevice; "/dev/ttyUSB0" is not in the list and gives COMport 0 with the
    // path as SerialDevice.
    const int com = CommaIndex(connect_dlg::rs232ports, rs.value(0).toStdString());
    s.COMport = com + 1;  // no port chosen: 0
    s.SerialDevice = com < 0 && !rs.value(0).isEmpty() ? rs.value(0).toStdString() : std::string();
    // The last argument is the index stored when the shown text is not in its list, for example
    // because the row is empty.
    s.Speed = IndexOr(connect_dlg::rs232speeds, rs.value(1), 3);
    s.Parity = IndexOr(connect_dlg::rs232setupparity, rs.value(2), 0);
    s.WordLen = IndexOr(connect_dlg::rs232setupword, rs.value(3), 1);
    s.StopBits = IndexOr(connect_dlg::rs232setupstop, rs.value(4), 0);
    s.IPaddr = lan.value(0).trimmed().toStdString();
    s.IPport = *ipPort;
    return true;
}

void TConnectDlg::accept() {
    // Works on a copy so that a refused Store leaves Result as it was.
    TConnectData values = Result;
    if (!Store(values)) return;  // the status line says why; the dialog stays open
    Result = values;
    QDialog::accept();
}

// The caller's settings are assigned only after Connect was accepted; Cancel and closing the
// window return before that.
bool TConnectDlg::Execute(TConnectData& settings, QWidget* parent, const QString& status, const QString& details) {
    TConnectDlg dlg(settings, parent, status, details);
    if (dlg.exec() != QDialog::Accepted) return false;
    // The dialog has no widget for this flag, so the caller's value is kept across the assignment.
    const bool plain = settings.PlainPasswordRead;
    settings = dlg.Result;
    settings.PlainPasswordRead = plain;
    return true;
}

}  // namespace pbx
