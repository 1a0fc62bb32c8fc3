// The main window's caption, help, unsent counts, remembered layout, the
// View menu's switching, "Read again" and jumps to a place of another view.
#include <QApplication>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <algorithm>

#include "app/about_text.h"
#include "app/connection_state.h"
#include "app/program_version.h"
#include "app/read_again_text.h"
#include "app/qt/main_form.h"
#include "app/qt/main_menus.h"
#include "app/qt/shortcuts_help.h"
#include "app/window_caption.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "settings/ini_file.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/frame_base.h"
#include "views/qt/frame_not_read.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"
#include "views/qt/view_controls.h"
#include "views/send_line.h"
#include "views/where_used.h"

namespace pbx {

namespace {
const char* const ToggleTexts[3] = {"Extensions", "Speed dials", "Flex buttons"};
}  // namespace

void TForm1::UpdateCaption() {
    TCaptionState state;
    if (Connected) state = ConnectedCaptionState(ConnectData);
    if (IsOffline()) state.OfflineFile = QFileInfo(OfflineFile()).fileName().toStdString();
    setWindowTitle(QString::fromStdString(MainWindowCaption(state)));
}

void TForm1::UpdateUnsent() {
    // A view kept hidden with its unsent edits counts on its toggle too.
    for (int tag = 0; tag < 3; ++tag) {
        const int kept = Views[tag] != nullptr ? Views[tag]->UnsentCount() : 0;
        Toggles[tag]->setText(QString::fromStdString(ToggleCaption(ToggleTexts[tag], kept)));
    }
    const int count = View != nullptr ? View->UnsentCount() : 0;
    // A view that was not read holds no edits to count.
    const bool counts = View != nullptr && qobject_cast<TNotReadFrame*>(View) == nullptr;
    UnsentPanel->setText(counts ? QString::fromStdString(UnsentText(View->ViewName().toStdString(), count, IsOffline())) : QString());
}

void TForm1::ViewShown() {
    View->RestoreLayout(Layout);
    // The menus hold the keys of Undo, Copy and the rest; the view's own
    // actions keep their places in its context menus.
    YieldShortcuts(View);
    connect(View, &TBaseFrame::UnsentChanged, this, &TForm1::UpdateUnsent, Qt::UniqueConnection);
    UpdateUnsent();
    UpdateCommands();
}

void TForm1::ApplyWindowLayout() {
    try {
        Layout.Load(TIniFile(IniFile.toStdString()));
    } catch (const std::exception&) {
        Layout = {};  // an unreadable file: the first start's window
    }
    const QRect screen = this->screen() != nullptr ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    if (Layout.Geometry) {
        const auto& g = *Layout.Geometry;
        // Never larger than the screen, and never wholly off it.
        const QRect wanted(g.X, g.Y, std::min(g.Width, screen.width()), std::min(g.Height, screen.height()));
        resize(wanted.size());
        if (screen.intersects(wanted)) move(wanted.topLeft());
        if (Layout.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // The first start: the keys view shows every column and more than ten
    // keys on a 1366 x 768 screen, and the window fits one of 1024 x 768.
    const QSize size = FirstStartSize(screen);
    resize(size);
    move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
}

QSize TForm1::FirstStartSize(const QRect& available) {
    // Room for the window's frame and title bar around it.
    return {std::min(1100, available.width() - 24), std::min(720, available.height() - 48)};
}

void TForm1::SaveWindowLayout() {
    if (View != nullptr) View->SaveLayout(Layout);
    const QRect g = isMaximized() ? normalGeometry() : geometry();
    Layout.Geometry = TWindowLayout::TGeometry{g.x(), g.y(), g.width(), g.height()};
    Layout.Maximized = isMaximized();
    try {
        TIniFile ini(IniFile.toStdString());
        Layout.Save(ini);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // The layout is a convenience: a settings file that cannot be
        // written keeps its connection settings and the next start its defaults.
    }
}

void TForm1::ShowViewOfTag(int tag) {
    // After a lost link the views stay usable without the PBX.
    if (!ViewsAvailable() || OperationRunning() || tag < 0 || tag > 2) return;
    if (tag != ViewTag || View == nullptr) {
        Toggles[tag]->setChecked(true);
        ExtensionsTglClick(Toggles[tag]);
    }
    // The keyboard goes on in the view's first grid.
    if (View != nullptr && ViewTag == tag)
        if (auto* grid = View->findChild<QAbstractItemView*>()) grid->setFocus(Qt::ShortcutFocusReason);
}

void TForm1::ReadAgainActionExecute() {
    if (!Connected || OperationRunning()) return;
    // Every view with unsent edits, the hidden ones too: the read replaces
    // the tables their edits are made on.
    for (TBaseFrame* view : ViewsWithUnsentEdits())
        if (!view->ConfirmClose()) return;
    const int tag = ViewTag < 0 ? vtExtensions : ViewTag;
    DestroyViews();
    ReleaseToggles();
    bool failed = false;
    {
        TPbxOperationGuard operation(*this);
        // Cancel, Escape and the close box stop the read at the next request.
        auto progress = ShowProgress(true);
        try {
            RAlist->ReadAllFresh(progress->Tracker());
            failed = RefuseWrongModel(*progress);
        } catch (const std::exception& e) {
            progress->AddNote(e.what());
            progress->ShowCloseButton(true);
            failed = true;
        }
        progress->WaitForClose();
        LastProgress = progress->Lines();
        ProgressWindow = nullptr;
    }
    // A read that raised is a failed read, and a PBX of another model holds
    // none of the model's tables: the PBX is left, as after a connection.
    if (failed) {
        Disconnect();
        return;
    }
    // A read that failed or was stopped keeps what it read: the views say
    // which tables are not read, and the status bar which failed.
    NoteProgrammeRead();
    Notice(QString::fromStdString(ReadAgainText(*RAlist)));
    ShowViewOfTag(tag);
}

void TForm1::AboutMIClick() {
    HelpText = QString::fromStdString(AboutText(ProgramVersionText(), std::string(ProgramBuildDate()),
                                                SettingsDescription().toStdString(),
                                                DesktopLibraries(qVersion())));
    QMessageBox box(QMessageBox::Information, "About pbxprog", HelpText, QMessageBox::Ok, this);
    box.setObjectName("AboutBox");
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void TForm1::ShortcutsMIClick() {
    TShortcutsDialog dialog(MainMenus->ShortcutLines(), this);
    HelpText = dialog.Lines().join('\n');
    dialog.exec();
}

void TForm1::GoTo(const TUsePlace& place) {
    if (place.Kind == TUsePlace::SpeedDial) {
        ShowViewOfTag(vtSpeedDials);
        auto* view = qobject_cast<TSpeedDialFrame*>(View);
        if (view == nullptr) return;
        const QModelIndex cell = view->Proxy()->mapFromSource(view->Model()->index(place.Entry, 1));
        view->Grid()->setCurrentIndex(cell);
        view->Grid()->scrollTo(cell);
        view->Grid()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (place.Extension.empty()) return;
    ShowViewOfTag(vtFlexButtons);
    if (auto* view = qobject_cast<TFlexBtnsFrame*>(View)) view->ShowKey(place.Extension, place.Button);
}

}  // namespace pbx
