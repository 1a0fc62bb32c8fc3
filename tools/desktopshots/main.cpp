// desktopshots PORT OUTDIR: the desktop program against a pbxsim (model 5,
// password 8052) listening on 127.0.0.1:PORT, on a fresh settings file, as
// an installer meets it: the first start, each view with edited cells and
// the counts, a cell editor's limit note, a send's line, a '+' refused as
// typed, a name the code page lacks tinted and refused alone at the send, the renumbering
// question and the line after it, "Where used", the Help menu, the About box and the keyboard
// shortcuts. Each picture is the whole screen, so it shows what fits.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <functional>

#include "app/qt/focus_style.h"
#include "app/qt/main_form.h"
#include "flexbuttons/key_references.h"
#include "flexbuttons/keys_rows.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "settings/qt/connect_dlg.h"
#include "tables/extension_list.h"
#include "views/frame_MainExtList.h"
#include "views/frame_SpeedDial.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"
#include "views/qt/where_used_dialog.h"
#include "views/row_editor.h"

using namespace pbx;

namespace {

QString OutDir;
int Saved = 0;

void Shot(const QString& name) {
    QTest::qWait(150);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString file = QDir(OutDir).filePath(name + ".png");
    if (screen.save(file)) {
        ++Saved;
        std::printf("%s\n", file.toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "desktopshots: could not save %s\n", file.toLocal8Bit().constData());
    }
}

// Polls every 20 ms until `act` acted (returned true).
void When(std::function<bool()> act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (act()) timer->deleteLater();
    });
    timer->start(20);
}

// The next message box: pictured, then answered.
void WhenBox(const QString& name, QMessageBox::StandardButton answer) {
    When([name, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return false;
        Shot(name);
        box->button(answer)->click();
        return true;
    });
}

QModelIndex Cell(TRowsFrame* view, int row, int col) {
    return view->Proxy()->mapFromSource(view->Model()->index(row, col));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("pbxprog");
    QApplication::setApplicationDisplayName("pbxprog");
    UseFocusStyle();
    if (argc != 3) {
        std::fprintf(stderr, "usage: desktopshots PORT OUTDIR\n");
        return 2;
    }
    OutDir = argv[2];
    QDir().mkpath(OutDir);
    QTemporaryDir dir;
    {
        QFile ini(dir.filePath("pbxprog.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QString("[Connect]\nChannelId=0\nPbxModelId=5\nIPaddr=127.0.0.1\nIPport=%1\nPassword=8052\n")
                      .arg(argv[1])
                      .toUtf8());
    }
    TStartOptions options;
    options.SettingsFile = dir.filePath("pbxprog.ini");
    options.PasswordKeyFile = dir.filePath("password.key");
    TForm1 form(options);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    Shot("01-first-start");

    When([] {
        auto* dlg = qobject_cast<TConnectDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return false;
        dlg->findChild<QPushButton*>("ConnectBtn")->click();
        return true;
    });
    form.ConnectActionExecute();
    form.activateWindow();

    // Extensions: three names edited, marked and counted.
    auto* ext = qobject_cast<TMainExtFrame*>(form.CurrentView());
    if (ext == nullptr) return 1;
    const char* names[] = {"Reception Desk Building", "Night Porter", "Conference Room 2"};
    for (int r = 0; r < 3; ++r) ext->Grid()->model()->setData(Cell(ext, r + 1, TMainExtDSlist::colName), names[r], Qt::EditRole);
    ext->Grid()->setFocus();
    ext->Grid()->setCurrentIndex(Cell(ext, 1, TMainExtDSlist::colName));
    Shot("02-extensions-marked-and-counted");

    // A name typed beyond its field: the note under the grid says so.
    ext->Grid()->setCurrentIndex(Cell(ext, 5, TMainExtDSlist::colName));
    ext->Grid()->edit(Cell(ext, 5, TMainExtDSlist::colName));
    QTest::qWait(50);
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        edit->selectAll();
        QTest::keyClicks(edit, "Accounting-Payroll-Office-East");
        Shot("03-editor-limit-note");
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Sent: the view's line says what went.
    ext->ApplyBtnClick();
    Shot("04-send-confirmation");

    // Renumbering an extension that three DSS keys point at.
    TTableRegistry& tables = form.Tables();
    const std::string old = ext->Rows().Row(3)[TMainExtDSlist::colExtension];
    const std::string a = ext->Rows().Row(0)[1], b = ext->Rows().Row(1)[1];
    for (const auto& [owner, button] : std::vector<std::pair<std::string, int>>{{a, 3}, {a, 4}, {b, 40}}) {
        TFBFbinData rec(button);
        rec.FuncCode = 17;
        rec.Ext1 = old;
        tables.FlexButtons->SetButton(owner, button, rec);
    }
    WhenBox("05-renumbering-offer", QMessageBox::Yes);
    ext->Grid()->model()->setData(Cell(ext, 3, TMainExtDSlist::colExtension), "7900", Qt::EditRole);
    QTest::qWait(300);
    Shot("05-renumbering-line");

    // Where used, for the number of record 3 (its keys now name 7900).
    ext->Grid()->setCurrentIndex(Cell(ext, 3, TMainExtDSlist::colName));
    When([] {
        auto* dlg = qobject_cast<TWhereUsedDialog*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return false;
        Shot("06-where-used");
        dlg->reject();
        return true;
    });
    ext->WhereUsedClick();
    ext->ApplyBtnClick();

    // Speed dials: two entries edited.
    form.ShowViewOfTag(vtSpeedDials);
    auto* dials = qobject_cast<TSpeedDialFrame*>(form.CurrentView());
    if (dials == nullptr) return 1;
    dials->Grid()->model()->setData(Cell(dials, 2, TSpeedDialDSlist::colName), "Head office", Qt::EditRole);
    dials->Grid()->model()->setData(Cell(dials, 2, TSpeedDialDSlist::colDial), "9012345678", Qt::EditRole);
    dials->Grid()->model()->setData(Cell(dials, 5, TSpeedDialDSlist::colDial), "90#123", Qt::EditRole);
    dials->Grid()->setFocus();
    Shot("07-speed-dials-marked-and-counted");

    // A '+' typed into a number: refused, the note says why.
    dials->Grid()->setCurrentIndex(Cell(dials, 6, TSpeedDialDSlist::colDial));
    dials->Grid()->edit(Cell(dials, 6, TSpeedDialDSlist::colDial));
    QTest::qWait(50);
    if (auto* edit = dials->Grid()->findChild<QLineEdit*>()) {
        edit->selectAll();
        QTest::keyClicks(edit, "+4144");
        Shot("13-plus-refused-as-typed");
        QTest::keyClick(edit, Qt::Key_Escape);
    }
    // A kept edit put back with a name the code page lacks: tinted as a
    // warning, its reason in the tooltip; at the send it is refused alone.
    TRowsEditor& spd = dials->Model()->Editor();
    TStringList cells = spd.Rows().Row(8);
    cells[TSpeedDialDSlist::colName] = "\xC5\x81ukasz Nowak";
    spd.ApplyRows({{8, cells}}, "put back unsent edits");
    dials->Grid()->setCurrentIndex(Cell(dials, 10, TSpeedDialDSlist::colDial));
    QTest::qWait(100);
    const QRect cell = dials->Grid()->visualRect(Cell(dials, 8, TSpeedDialDSlist::colName));
    QToolTip::showText(dials->Grid()->viewport()->mapToGlobal(cell.center()),
                       Cell(dials, 8, TSpeedDialDSlist::colName).data(Qt::ToolTipRole).toString(), dials->Grid());
    Shot("14-unstorable-cell-tinted");
    QToolTip::hideText();
    WhenBox("15-send-refuses-one-record-alone", QMessageBox::Ok);
    dials->ApplyBtnClick();
    Shot("16-send-line-names-the-refused-record");

    // Keys: a label edited, a DSS key to a number no extension has.
    form.ShowViewOfTag(vtFlexButtons);
    auto* keys = qobject_cast<TFlexBtnsFrame*>(form.CurrentView());
    if (keys == nullptr) return 1;
    TKeysRows& rows = keys->Keys();
    for (int r = 0; r < rows.RowCount(); ++r)
        if (rows.Editable(r, TKeysRows::colLabel)) {
            keys->FunctionsGrid()->model()->setData(keys->FunctionsGrid()->model()->index(r, TKeysRows::colLabel),
                                                    "Night line", Qt::EditRole);
            break;
        }
    QAbstractItemModel* grid = keys->FunctionsGrid()->model();
    grid->setData(grid->index(7, TKeysRows::colType), "DSS", Qt::EditRole);
    grid->setData(grid->index(7, TKeysRows::colParam1), "7999", Qt::EditRole);
    keys->FunctionsGrid()->setFocus();
    keys->FunctionsGrid()->setCurrentIndex(grid->index(1, TKeysRows::colType));
    Shot("08-keys-marked-and-counted");
    // The keyboard on a button (Tab brought it there): its focus shows.
    form.activateWindow();
    (void)QTest::qWaitForWindowActive(&form, 2000);
    if (auto* send = keys->findChild<QPushButton*>("ApplyBtn")) send->setFocus(Qt::TabFocusReason);
    Shot("12-focus-on-a-button");

    // The Help menu, the About box, the keyboard shortcuts.
    QMenuBar* bar = form.menuBar();
    for (QAction* menu : bar->actions())
        if (menu->menu() != nullptr && menu->menu()->objectName() == "HelpMI") bar->setActiveAction(menu);
    Shot("09-help-menu");
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    WhenBox("10-about", QMessageBox::Ok);
    form.AboutMIClick();
    When([] {
        QWidget* dlg = QApplication::activeModalWidget();
        if (dlg == nullptr || dlg->objectName() != "ShortcutsDlg") return false;
        Shot("11-keyboard-shortcuts");
        dlg->close();
        return true;
    });
    form.ShortcutsMIClick();
    // Nothing of this run is kept: the form is closed without asking.
    keys->UndoCommand();
    keys->UndoCommand();
    keys->UndoCommand();
    return Saved == 17 ? 0 : 1;
}
