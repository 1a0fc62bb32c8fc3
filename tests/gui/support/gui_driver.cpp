/*
 * Drives the program's windows from a test by polling. A modal dialog holds up the call that opens
 * it, so the When... helpers are armed before that call: WhenReady starts a timer, and its ticks,
 * delivered by the dialog's own event loop, find the window and answer it. TFormSetup builds on
 * this: it writes the settings, creates the main window from them, and connects with the answers
 * already armed.
 */
#include "support/gui_driver.h"

#include "programme/qt/differences_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include <gtest/gtest.h>

#include "link/Pipe_TcpIp.h"
#include "link/circular_pointer.h"
#include "settings/qt/connect_dlg.h"
#include "views/qt/Info_progress.h"

namespace pbx::test {

// The polling ends after one call of act, so act itself has to close the dialog if the blocked
// caller is to go on.
void WhenDifferences(std::function<void(TDifferencesDialog&)> act) {
    WhenReady([act] {
        auto* dialog = qobject_cast<TDifferencesDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        act(*dialog);
        return true;
    });
}

// The timer belongs to qApp, so polling goes on after this function returns; whatever act refers
// to must live until it returns true or the time is up. Running out of time ends the polling
// silently, without failing the test.
void WhenReady(std::function<bool()> act, int timeoutMs) {
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), clock, timeoutMs] {
        // act comes before the clock, so even a tick that arrives too late tries once more.
        if (act() || clock->elapsed() > timeoutMs) {
            timer->stop();
            // This lambda is running from the timer's own signal, so the deletion is left to the
            // event loop.
            timer->deleteLater();
        }
    });
    timer->start(10);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The condition is tested first: one that already holds returns true without any event
        // being processed, even with a timeout of 0.
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void WhenConnectDialog(std::function<void(TConnectDlg&)> edit, bool connect) {
    WhenReady([edit = std::move(edit), connect] {
        auto* dlg = qobject_cast<TConnectDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return false;
        if (edit) edit(*dlg);
        dlg->findChild<QPushButton*>(connect ? "ConnectBtn" : "CancelBtn")->click();
        return true;
    });
}

// The box must have the answer button, since button() gives null for one it lacks. The text is
// copied before the click, which may end the box.
void WhenMessageBox(QMessageBox::StandardButton answer, QString* text) {
    WhenReady([answer, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return false;
        if (text != nullptr) *text = box->text();
        box->button(answer)->click();
        return true;
    });
}

void WhenProgressFails(QStringList* lines, int* heightBefore, int* heightAfter) {
    WhenReady([lines, heightBefore, heightAfter] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<TInfoProgress*>(w);
            if (progress == nullptr || !progress->isVisible()) continue;
            // Zero stands for "not measured yet", so the caller sets it to 0 beforehand; later
            // ticks then keep the height first seen.
            if (heightBefore != nullptr && *heightBefore == 0) *heightBefore = progress->height();
            // Until the close button shows, the window is left alone and the next tick looks
            // again.
            if (!progress->CloseButtonVisible()) continue;
            if (lines != nullptr) *lines = progress->Lines();
            if (heightAfter != nullptr) *heightAfter = progress->height();
            progress->findChild<QPushButton*>("CloseBtn")->click();
            return true;
        }
        return false;
    });
}

// The editor is found as a visible direct child of the viewport, where item views place their
// editors; null means that none opened.
QWidget* EditCell(QTreeWidget* grid, int row) {
    grid->activateWindow();
    grid->setCurrentItem(grid->topLevelItem(row), 1);
    grid->editItem(grid->topLevelItem(row), 1);
    for (QWidget* child : grid->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(grid->viewport())) return child;
    return nullptr;
}

// The name is kept as a pointer, so it must outlive the polling, as a literal does.
void WhenFileDialog(const char* name, const std::string& path) {
    // Again until the dialog, which lists its folder in the background, took it.
    WhenReady([name, path, seen = std::make_shared<bool>(false)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Done only once the dialog was seen and is gone: a tick before it opens gives false, the
        // tick that accepts it gives false too, and the next one gives true if it closed, or else
        // types the path again.
        if (dialog == nullptr || dialog->objectName() != name) return *seen;
        *seen = true;
        // Typed as a user types it: the folder's listing in the background plays no part.
        if (auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit")) typed->setText(QString::fromStdString(path));
        // accept() is protected in QFileDialog but public in QDialog; the virtual call still runs
        // the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();  // as OK does
        return false;
    });
}

void WhenProgress(std::function<bool(TInfoProgress&)> when, std::function<void(TInfoProgress&)> act) {
    WhenReady([when = std::move(when), act = std::move(act)] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TInfoProgress*>(w); p != nullptr && p->isVisible() && when(*p)) {
                act(*p);
                return true;
            }
        return false;
    }, 120000);
}

void CancelWhen(std::function<bool(TInfoProgress&)> when) {
    WhenProgress(
        [when = std::move(when)](TInfoProgress& p) {
            // The button is tested first, so the caller's condition is not asked while cancelling
            // is impossible.
            auto* cancel = p.findChild<QPushButton*>("CancelBtn");
            return cancel != nullptr && cancel->isVisible() && when(p);
        },
        [](TInfoProgress& p) { p.findChild<QPushButton*>("CancelBtn")->click(); });
}

// The counter and the flag are shared with the polling lambda, which can outlive this object. A
// dialog that stays open after close() is counted again at the next tick.
TModalWatch::TModalWatch() : Count(std::make_shared<int>(0)), Alive(std::make_shared<bool>(true)) {
    WhenReady([count = Count, alive = Alive] {
        if (!*alive) return true;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++*count;
            modal->close();
        }
        return false;
    }, 600000);
}

// Only lowers the flag; the next tick sees it before looking for a dialog, and ends the polling.
TModalWatch::~TModalWatch() { *Alive = false; }

TFormSetup::TFormSetup(const std::vector<std::string>& connectLines, bool create) {
    if (!connectLines.empty()) {
        std::ofstream ini(IniFile());
        ini << "[Connect]\n";
        for (const auto& line : connectLines) ini << line << "\n";
    }
    // The folder of the first argument is where "debug.txt" goes.
    DebugArg = Dir.File("pbxprog");
    const char* argv[] = {"pbxprog", DebugArg.c_str()};
    SetCommandLine(2, argv);
    if (create) Create();
}

// The window goes first, while its folder and command line still stand; then the arguments are
// reset so that a later test does not inherit this folder.
TFormSetup::~TFormSetup() {
    Window.reset();
    const char* argv[] = {"pbxprog"};
    SetCommandLine(1, argv);
}

void TFormSetup::Create() {
    TStartOptions options;
    options.SettingsFile = QString::fromStdString(IniFile());
    options.PasswordKeyFile = QString::fromStdString(KeyFile());
    Window = std::make_unique<TForm1>(options);
    Window->show();
}

QStringList TFormSetup::Connect(bool failing) {
    QStringList lines;
    WhenConnectDialog(nullptr);
    // Armed before the connect call, which fills the lines while it runs.
    if (failing) WhenProgressFails(&lines);
    Window->ConnectActionExecute();
    return failing ? lines : Window->LastProgressLines();
}

std::vector<std::string> LanSettings(int port, int model) {
    return {"ChannelId=0", "IPaddr=127.0.0.1", "IPport=" + std::to_string(port), "PbxModelId=" + std::to_string(model)};
}

void ShortLinkTimeout(TForm1& form, int milliseconds) {
    form.Comm().LinkSource = [milliseconds](TKXTDAcomm&, int channel) -> std::unique_ptr<TPipe> {
        if (channel != chLan) return nullptr;
        auto link = std::make_unique<TTCPIPpipe>();
        link->Timeout = milliseconds;
        return link;
    };
}

std::string StateText(TForm1& form) {
    return form.findChild<QWidget*>("StatusPanel0")->accessibleName().toStdString();
}

QString NoticeText(TForm1& form) { return form.NoticeText(); }

QStringList ReadAllOkLines() {
    return {"Connect. Ok",     "Flex numbering. Ok", "Extensions. Ok",     "Speed dials. Ok",
            "ICD groups. Ok",  "Dial strings. Ok",   "NDSS key table. Ok", "Flex buttons. Ok"};
}

// Tries row 0 of each "Name" column until a model accepts the change; "Ann" becomes "Annx", so the
// new value differs from the old one. False means that no grid took it.
bool EditFirstName(QWidget* view) {
    for (QAbstractItemView* grid : view->findChildren<QAbstractItemView*>()) {
        QAbstractItemModel* model = grid->model();
        if (model == nullptr || model->rowCount() == 0) continue;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->headerData(column, Qt::Horizontal).toString() != "Name") continue;
            const QModelIndex cell = model->index(0, column);
            if (model->setData(cell, model->data(cell).toString() + "x", Qt::EditRole)) return true;
        }
    }
    return false;
}

}  // namespace pbx::test
