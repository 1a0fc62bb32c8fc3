// The connection settings file and the "Communication setup" dialog: defaults,
// values outside their lists, the protected password, the dialog's own checks.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "settings/connect_data.h"
#include "settings/ini_file.h"
#include "settings/password_vault.h"
#include "settings/qt/connect_dlg.h"
#include "settings/qt/password_vault_sodium.h"
#include "settings/qt/settings_place.h"
#include "support/file_text.h"
#include "support/gui_driver.h"
#include "support/workbook_peers.h"

namespace pbx {
namespace {

using test::TempFolder;

// Reads column 1 of each top-level row in row order, so a test can compare a whole grid with one
// list. The grid must exist in the dialog, since findChild gives null for an unknown name and the
// result is used at once.
QStringList Values(TConnectDlg& dlg, const char* grid) {
    QStringList values;
    auto* tree = dlg.findChild<QTreeWidget*>(grid);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) values << tree->topLevelItem(i)->text(1);
    return values;
}

// The store owns its vault, and the vault's key path lies in the given folder. Stores made for two
// folders therefore work with two key files, which the foreign-key check below relies on.
std::unique_ptr<TPasswordStore> SodiumStore(const TempFolder& dir) {
    auto store = std::make_unique<TPasswordStore>();
    store->Add(std::make_unique<TSodiumVault>(dir.File("key")));
    return store;
}

// The temporary stream is destroyed at the end of the statement, so the text is on disk and the
// file closed before the caller loads it. An existing file is overwritten.
void WriteIni(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// What the dialog shows, kept while it is open.
struct TShown {
    // Held by value, because the expectations read these after Execute has returned and the dialog
    // has closed.
    QString Tab, Model, Password, Status, StatusDetails;
    QStringList Lan, Rs232;
};

// Arranges the capture and must be called before the dialog is opened, because Execute returns
// only when the dialog is closed. The callback keeps a reference to shown, which has to live until
// then. With connect false the tests see Execute return false, with true they see it confirmed.
void WhenDialogShown(TShown& shown, bool connect) {
    test::WhenConnectDialog([&shown](TConnectDlg& dlg) {
        auto* pages = dlg.findChild<QTabWidget*>("PageControl1");
        shown.Tab = pages->tabText(pages->currentIndex());
        shown.Model = dlg.findChild<QComboBox*>("PBXmodelCb")->currentText();
        shown.Password = dlg.findChild<QLineEdit*>("PswEdit")->text();
        auto* status = dlg.findChild<QLabel*>("StatusLine");
        // isVisibleTo asks whether the label itself was hidden, whatever the state of the dialog's
        // window. A hidden line is recorded as empty text, so a leftover text in it would not
        // count as shown.
        shown.Status = status->isVisibleTo(&dlg) ? status->text() : QString();
        shown.StatusDetails = status->toolTip();
        shown.Lan = Values(dlg, "VTRlan");
        shown.Rs232 = Values(dlg, "VTRrs232");
    }, connect);
}

TEST(ConnectDialog, WithoutASettingsFileShowsTheDefaults) {
    TempFolder dir;
    auto store = SodiumStore(dir);
    TConnectData data;
    EXPECT_TRUE(data.Load(dir.File("none.ini"), *store).empty());
    TShown shown;
    WhenDialogShown(shown, false);
    EXPECT_FALSE(TConnectDlg::Execute(data));
    EXPECT_EQ(shown.Tab, "USB");
    EXPECT_EQ(shown.Model, "KX-TDA100/200");
    EXPECT_EQ(shown.Password, "8052");
    EXPECT_EQ(shown.Rs232, (QStringList{"COM1", "9600", "None", "8 bits", "1 bit"}));
    EXPECT_EQ(shown.Lan, (QStringList{"192.168.1.1", "35300"}));
    EXPECT_TRUE(shown.Status.isEmpty());
}

TEST(ConnectDialog, APortOutsideTheListShowsEmptyAndStoresZero) {
    TempFolder dir;
    auto store = SodiumStore(dir);
    // Port 9 lies past the end of the list, COM1 to COM8, yet Load reports no problem for it. It
    // is the dialog that shows an empty cell and, once confirmed, stores 0. A negative port is
    // treated differently: Load itself replaces it, as the garbage test shows.
    WriteIni(dir.File("p.ini"), "[Connect]\nCOMport=9\nChannelId=1\n");
    TConnectData data;
    EXPECT_TRUE(data.Load(dir.File("p.ini"), *store).empty());
    TShown shown;
    WhenDialogShown(shown, true);
    ASSERT_TRUE(TConnectDlg::Execute(data));
    EXPECT_EQ(shown.Tab, "RS232");
    EXPECT_EQ(shown.Rs232.value(0), "");
    EXPECT_EQ(data.COMport, 0);
    EXPECT_EQ(data.SerialDevice, "");
    EXPECT_EQ(data.ChannelId, 1);
}

// Choosing in the grids through their editors, as a user does.
TEST(ConnectDialog, ValuesChosenInTheGridsAreStored) {
    TConnectData data;
    test::WhenConnectDialog([](TConnectDlg& dlg) {
        dlg.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(0);
        auto* lan = dlg.findChild<QTreeWidget*>("VTRlan");
        auto* address = qobject_cast<QLineEdit*>(test::EditCell(lan, 0));
        ASSERT_NE(address, nullptr);
        // Selecting the old address first makes the typed text replace it instead of being added
        // to it.
        address->selectAll();
        QTest::keyClicks(address, "10.0.0.7x.");  // the letter and a fourth dot are refused
        QTest::keyClick(address, Qt::Key_Return);
        auto* rs = dlg.findChild<QTreeWidget*>("VTRrs232");
        auto* speed = qobject_cast<QComboBox*>(test::EditCell(rs, 1));
        ASSERT_NE(speed, nullptr);
        speed->setCurrentText("19200");
        QTest::keyClick(speed, Qt::Key_Return);
        dlg.findChild<QComboBox*>("PBXmodelCb")->setCurrentIndex(5);
        dlg.findChild<QLineEdit*>("PswEdit")->setText("1234");
    });
    ASSERT_TRUE(TConnectDlg::Execute(data));
    EXPECT_EQ(data.ChannelId, 0);
    EXPECT_EQ(data.IPaddr, "10.0.0.7");
    // Speed holds the position in the list, not the baud rate: the default 3 shows as 9600, so
    // 19200 is 4.
    EXPECT_EQ(data.Speed, 4);
    EXPECT_EQ(data.PbxModelId, 5);
    EXPECT_EQ(data.Password, "1234");
}

// An invalid LAN port is reported in the dialog, which stays open; nothing changes.
TEST(ConnectDialog, AnInvalidPortKeepsTheDialogOpen) {
    TConnectData data;
    data.IPport = 4000;
    QString status;
    bool stayedOpen = false;
    test::WhenReady([&] {
        auto* dlg = qobject_cast<TConnectDlg*>(QApplication::activeModalWidget());
        // The dialog is not open yet: false asks to be called again later.
        if (dlg == nullptr) return false;
        auto* lan = dlg->findChild<QTreeWidget*>("VTRlan");
        auto* port = qobject_cast<QLineEdit*>(test::EditCell(lan, 1));
        if (port == nullptr) {
            ADD_FAILURE() << "no port editor";
            // Without closing the dialog here, Execute would go on waiting and the test would hang
            // instead of failing.
            dlg->reject();
            return true;
        }
        port->selectAll();
        QTest::keyClicks(port, "70000");
        QTest::keyClick(port, Qt::Key_Return);
        dlg->findChild<QPushButton*>("ConnectBtn")->click();
        // click() runs the button's handler before it returns, so visibility at this point already
        // tells whether the port was refused.
        stayedOpen = dlg->isVisible();
        status = dlg->findChild<QLabel*>("StatusLine")->text();
        // The refused dialog is still modal; cancelling it is what lets Execute return, and makes
        // it return false.
        dlg->findChild<QPushButton*>("CancelBtn")->click();
        return true;
    });
    EXPECT_FALSE(TConnectDlg::Execute(data));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(status, "Port \"70000\" is not a TCP port: enter a number from 1 to 65535.");
    // 4000 is not the default 35300, so this tells an untouched value from one reset to its
    // default.
    EXPECT_EQ(data.IPport, 4000);
}

TEST(ConnectSettings, ThePasswordIsNeverStoredInClear) {
    TempFolder dir;
    auto store = SodiumStore(dir);
    TConnectData data;
    data.Password = "97531";
    data.Save(dir.File("s.ini"), *store);
    const std::string ini = test::FileBytes(dir.File("s.ini"));
    EXPECT_EQ(ini.find("97531"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Password={sodium}"), std::string::npos) << ini;
    // Keys in the order of the file format.
    EXPECT_LT(ini.find("Password="), ini.find("ChannelId="));
    EXPECT_LT(ini.find("StopBits="), ini.find("IPaddr="));
    EXPECT_LT(ini.find("IPaddr="), ini.find("IPport="));
    // The test never wrote this key file, so it came from using the vault. Masking with 0777
    // leaves the permission bits alone: read and write for the owner, nothing for others.
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TConnectData back;
    EXPECT_TRUE(back.Load(dir.File("s.ini"), *store).empty());
    EXPECT_EQ(back.Password, "97531");
    EXPECT_FALSE(back.PlainPasswordRead);
    // Another key cannot read it: the user is told, nothing crashes.
    TempFolder other;
    auto otherStore = SodiumStore(other);
    // The second store needs a key file of its own before Load, one that differs from the key the
    // password was protected with.
    WriteIni(other.File("key"), std::string(32, 'k'));
    ::chmod(other.File("key").c_str(), 0600);
    TConnectData foreign;
    const auto problems = foreign.Load(dir.File("s.ini"), *otherStore);
    // An unreadable password counts as one problem and leaves the field empty, not filled with the
    // stored text.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("enter it again"), std::string::npos);
    EXPECT_EQ(foreign.Password, "");
}

TEST(ConnectSettings, APlainOldPasswordIsReadAndReplacedAtTheNextSave) {
    TempFolder dir;
    auto store = SodiumStore(dir);
    // The value has no {sodium} mark, so it is taken as plain text and PlainPasswordRead is set.
    // The extra section stands first to show that Save rewrites only its own part of the file.
    WriteIni(dir.File("old.ini"), "[Other]\nKeep=1\n[Connect]\nPassword=4321\nIPport=35301\n");
    TConnectData data;
    EXPECT_TRUE(data.Load(dir.File("old.ini"), *store).empty());
    EXPECT_EQ(data.Password, "4321");
    EXPECT_TRUE(data.PlainPasswordRead);
    data.Save(dir.File("old.ini"), *store);
    const std::string ini = test::FileBytes(dir.File("old.ini"));
    EXPECT_EQ(ini.find("4321"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Other]\nKeep=1\n"), std::string::npos) << ini;  // other sections stay
    TConnectData back;
    back.Load(dir.File("old.ini"), *store);
    EXPECT_EQ(back.Password, "4321");
    EXPECT_EQ(back.IPport, 35301);
}

// Garbage in the settings file: defaults for those keys, a clear status line
// in the dialog, and never -1 stored.
TEST(ConnectSettings, GarbageValuesGiveDefaultsAndAStatusLine) {
    // Eight of these nine values are unusable, and the status line must count exactly those; only
    // IPaddr is good. They cover text, numbers too large, negative numbers and an empty value.
    test::TFormSetup setup({"ChannelId=abc", "PbxModelId=99", "IPport=70000", "Speed=7", "Parity=x1", "WordLen=-1",
                            "StopBits=", "COMport=-3", "IPaddr=127.0.0.1"});
    TForm1& form = setup.Form();
    const TConnectData& s = form.Settings();
    EXPECT_EQ(s.ChannelId, 2);
    EXPECT_EQ(s.PbxModelId, 1);
    EXPECT_EQ(s.IPport, 35300);
    EXPECT_EQ(s.Speed, 3);
    EXPECT_EQ(s.Parity, 0);
    EXPECT_EQ(s.WordLen, 1);
    EXPECT_EQ(s.StopBits, 0);
    EXPECT_EQ(s.COMport, 1);
    EXPECT_EQ(s.IPaddr, "127.0.0.1");
    TShown shown;
    // The first pass only looks: the dialog is cancelled, so the defaults seen here come from
    // loading and not from a confirmed dialog.
    WhenDialogShown(shown, false);
    form.ConnectActionExecute();
    EXPECT_EQ(shown.Status, "pbxprog.ini: 8 value(s) not usable, defaults used (hover for details)");
    EXPECT_TRUE(shown.StatusDetails.contains("PbxModelId=\"99\" is out of range")) << shown.StatusDetails.toStdString();
    EXPECT_TRUE(shown.StatusDetails.contains("ChannelId=\"abc\" is not a number"));
    EXPECT_EQ(shown.Rs232, (QStringList{"COM1", "9600", "None", "8 bits", "1 bit"}));
    EXPECT_EQ(shown.Model, "KX-TDA100/200");
    // Confirmed: every stored value is a real one.
    test::WhenConnectDialog(nullptr);
    // Both reactions are set up before the action runs, since the dialog and then the progress
    // window open within that one call.
    test::WhenProgressFails(nullptr);  // USB without a PBX attached fails
    form.ConnectActionExecute();
    const std::string ini = test::FileBytes(setup.IniFile());
    // WordLen was given as -1, so this would catch the raw value being written back, as well as a
    // list position of -1 for "nothing chosen".
    EXPECT_EQ(ini.find("=-1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PbxModelId=1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("IPport=35300\n"), std::string::npos) << ini;
}

TEST(ConnectSettings, TheIniFileLivesBesideTheProgramWhenItsFolderIsWritable) {
    // Only the file name is compared, as the folder depends on where the test program was built.
    const QString file = DefaultSettingsFile();
    EXPECT_TRUE(file.endsWith("/connect_dialog_test.ini")) << file.toStdString();
}

}  // namespace
}  // namespace pbx
