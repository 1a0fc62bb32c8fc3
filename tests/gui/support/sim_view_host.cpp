/*
 * Connects a view host to a simulator process, reads the tables over the link and lets tests work
 * a view with real key and mouse events. Start comes first, because it fills the tables that the
 * views show. TUserAnswers polls on a timer, so it also runs inside the nested event loop of a
 * modal box and can answer it while the code that opened the box is blocked. The typing helpers
 * let the event loop run between steps, because editors commit and close in it.
 */
#include "support/sim_view_host.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "support/read_tables.h"
#include "views/qt/Info_progress.h"

namespace pbx::test {

TSimViewHost::TSimViewHost(const std::string& tag, int model, std::vector<std::string> simArgs)
    : Files(tag, model, 7, "4321"), SimArgs(std::move(simArgs)), List(CommObject, Registry) {
    resize(900, 700);
}

TSimViewHost::~TSimViewHost() {
    // Logs out while the simulator still runs; Sim is null when Start was never called.
    if (CommObject.LoggedIn) CommObject.Disconnect();
    if (Sim) Sim->Stop();
}

bool TSimViewHost::Start() {
    std::vector<std::string> args{"--model", std::to_string(Files.Model()), "--password-file", Files.PasswordFile(),
                                  "--state", Files.StateFile()};
    args.insert(args.end(), SimArgs.begin(), SimArgs.end());
    Sim = std::make_unique<TSimProcess>(args);
    if (!Sim->Start()) {
        Error = "pbxsim did not start: " + Sim->Error();
        return false;
    }
    // The port is known only once the simulator has started, so the link is set up after that.
    CommObject.PbxModel = Files.Model();
    CommObject.IpAddress = "127.0.0.1";
    CommObject.IpPort = Sim->Port();
    if (CommObject.Connect(Files.Password(), chLan) != crConnected) {
        Error = "no login to pbxsim";
        return false;
    }
    NoProgress progress;
    if (!List.ReadAll(progress)) {
        Error = "read-all failed";
        return false;
    }
    return true;
}

void TSimViewHost::Disconnect() {
    if (CommObject.LoggedIn) CommObject.Disconnect();
}

ProgramResult TSimViewHost::Ctl(const std::vector<std::string>& command) {
    return RunPbxctl(Sim->Port(), Files.Model(), Files.PasswordFile(), command, 30000);
}

std::unique_ptr<TPbxTables> TSimViewHost::ReadAgain() {
    return std::make_unique<TPbxTables>(Files.Model(), Sim->Port(), Files.Password());
}

void TSimViewHost::BeginPbxOperation() {
    // Counted before the views are told, so OperationRunning() is already true when they react.
    ++Operations;
    ++OperationsEver;
    for (TBaseFrame* view : findChildren<TBaseFrame*>()) view->SetOperationRunning(true);
}

void TSimViewHost::EndPbxOperation() {
    --Operations;
    // With nested operations only the last end frees the views: after two begins the first end
    // leaves the count at 1 and they stay read-only.
    if (Operations == 0)
        for (TBaseFrame* view : findChildren<TBaseFrame*>()) view->SetOperationRunning(false);
}

bool TSimViewHost::event(QEvent* e) {
    if (e->type() == WM_CLOSEFRAME) {
        // Only counted: the view stays open, so a test can check whether it asked to be closed.
        ++CloseRequests;
        return true;
    }
    return QWidget::event(e);
}

TUserAnswers::TUserAnswers(bool yes) : Yes(yes) {
    Timer.setInterval(20);
    QObject::connect(&Timer, &QTimer::timeout, this, [this] { Poll(); });
    Timer.start();
}

void TUserAnswers::Poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            Texts << box->text();
            QAbstractButton* b = box->button(Yes ? QMessageBox::Yes : QMessageBox::No);
            if (b == nullptr) b = box->button(QMessageBox::Ok);
            if (b == nullptr) b = box->button(QMessageBox::Cancel);  // a question of its own: backed out of
            if (b != nullptr) b->click();
            continue;
        }
        if (auto* progress = qobject_cast<TInfoProgress*>(w)) {
            auto* close = progress->findChild<QPushButton*>("CloseBtn");
            // Until Close is visible the window is left alone and looked at again on the next
            // poll.
            if (close != nullptr && close->isVisible()) {
                ++ProgressClosed;
                close->click();
            }
        }
    }
}

void ShowInHost(TSimViewHost& host, QWidget* view) {
    ASSERT_NE(view, nullptr);
    // Setting a parent hides a widget, so the view has to be shown again below.
    view->setParent(&host);
    view->resize(host.size());
    host.show();
    view->show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
}

void TypeIntoCell(QTableView* grid, const QModelIndex& index, const QString& keys, QString* shown) {
    grid->scrollTo(index);
    grid->setCurrentIndex(index);
    grid->edit(index);
    QTest::qWait(20);
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    TypeText(edit, keys);
    // Read before Enter, which ends the edit and with it the editor.
    if (shown != nullptr) *shown = edit->text();
    QTest::keyClick(edit, Qt::Key_Return);
    // The delegate commits on the next pass of the event loop.
    QTest::qWait(50);
}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        // QTest knows ASCII keys only: the key events of a keyboard that has the letter.
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        // For "ä" (U+00E4) the key code is that of "Ä", 0xC4, while the text carried is the small
        // letter, which is what a line edit inserts.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

void ChooseInList(QComboBox* combo, const QString& item) {
    const int row = combo->findText(item, Qt::MatchExactly);
    ASSERT_GE(row, 0) << item.toStdString();
    ASSERT_TRUE(combo->view()->isVisible()) << "the list is not down";
    combo->view()->setCurrentIndex(combo->model()->index(row, 0));
    QWidget* popup = QApplication::activePopupWidget();
    // The key goes to whatever has the focus inside the popup, as real input would; the view is
    // the fallback.
    QTest::keyClick(popup != nullptr && popup->focusWidget() != nullptr ? popup->focusWidget() : combo->view(),
                    Qt::Key_Return);
    QTest::qWait(20);
    ASSERT_FALSE(combo->view()->isVisible());
    QTest::keyClick(combo, Qt::Key_Return);
    QTest::qWait(50);
}

void ClickHeader(QTableView* grid, int column) {
    QHeaderView* header = grid->horizontalHeader();
    // Section positions are relative to the viewport, so the click goes there, 5 pixels inside the
    // section's left edge.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

}  // namespace pbx::test
