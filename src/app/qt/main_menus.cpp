/*
 * Builds the window's menu bar once and connects each command either to the form or to the view
 * shown at the moment of the click. While building, the constructor sorts most actions into three
 * lists by what they need, and Update later enables or disables each list as a whole.
 * ShortcutLines reads its text back from the finished menus, so the help follows the keys really
 * set.
 */
#include "app/qt/main_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "app/qt/main_form.h"
#include "views/qt/frame_base.h"
#include "views/qt/guarded_call.h"
#include "views/qt/view_classes.h"

namespace pbx {

namespace {

// The view's command for an action, when a view is shown.
template <class F>
void OnView(TForm1& form, F command) {
    // The view is looked up at each trigger, so one connection serves whichever view is shown
    // later; with none shown the command does nothing.
    if (TBaseFrame* view = form.CurrentView()) command(*view);
}

}  // namespace

TMainMenus::TMainMenus(TForm1& form, QAction* connect, QAction* saveAll) : QObject(&form), Form(form) {
    QMenuBar* bar = form.menuBar();

    QMenu* file = bar->addMenu("&File");
    file->setObjectName("FileMI");
    // An action of its own that takes only the icon from the tool bar's. It goes into none of the
    // lists, so Update leaves it enabled in every state.
    Connect = file->addAction(connect->icon(), "&Connect");
    Connect->setObjectName("ConnectMI");
    QObject::connect(Connect, &QAction::triggered, &form, [&form] {
        Guarded(&form, "Connecting or disconnecting", [&form] { form.ConnectActionExecute(); });
    });
    // The window's own action is shared, not copied: the new text shows wherever else it is used.
    saveAll->setText("Save &all");
    file->addAction(saveAll);
    file->addSeparator();
    QAction* save = Add(file, "SaveViewMI", "&Save view to a workbook...", {QKeySequence::Save});
    QAction* load = Add(file, "LoadViewMI", "&Load view from a workbook...", {QKeySequence::Open});
    file->addSeparator();
    const struct {
        const char* Name;
        const char* Text;
        void (TForm1::*Command)();
    } programmes[] = {{"BackUpMI", "&Back up PBX...", &TForm1::BackUpActionExecute},
                      {"CompareMI", "Co&mpare with programme...", &TForm1::CompareActionExecute},
                      {"RestoreMI", "&Restore from programme...", &TForm1::RestoreActionExecute}};
    for (const auto& p : programmes) {
        QAction* a = Add(file, p.Name, p.Text, {});
        // Command and text are captured by value because the table is a local of this constructor
        // and is gone when the item is clicked. The text loses its mnemonic mark: "Co&mpare with
        // programme..." becomes "Compare with programme...".
        QObject::connect(a, &QAction::triggered, &form, [&form, command = p.Command, text = QString(p.Text).remove(QChar('&')).toStdString()] {
            Guarded(&form, text, [&form, command] { (form.*command)(); });
        });
        PbxCommands << a;
    }
    file->addSeparator();
    QAction* exit = Add(file, "ExitMI", "E&xit", {QKeySequence(Qt::CTRL | Qt::Key_Q)});
    QObject::connect(exit, &QAction::triggered, &form, &QWidget::close);

    QMenu* edit = bar->addMenu("&Edit");
    edit->setObjectName("EditMI");
    QAction* undo = Add(edit, "UndoMI", "&Undo", {QKeySequence::Undo});
    // Ctrl+Y as well as the platform's own redo keys.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    // Put first because a menu shows an action's first key; the check keeps Ctrl+Y from being
    // listed twice where the platform already has it.
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y))) redoKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_Y));
    QAction* redo = Add(edit, "RedoMI", "&Redo", redoKeys);
    edit->addSeparator();
    QAction* copy = Add(edit, "CopyMI", "&Copy", {QKeySequence::Copy});
    QAction* paste = Add(edit, "PasteMI", "&Paste", {QKeySequence::Paste});
    edit->addSeparator();
    QAction* find = Add(edit, "FindMI", "&Find", {QKeySequence::Find});

    QMenu* view = bar->addMenu("&View");
    view->setObjectName("ViewMI");
    const char* const names[3] = {"ViewExtensionsMI", "ViewSpeedDialsMI", "ViewFlexButtonsMI"};
    const char* const texts[3] = {"&Extensions", "&Speed dials", "&Flex buttons"};
    QList<QAction*> views;
    for (int tag = 0; tag < 3; ++tag) {
        // The tag is both the index into the names and the view asked for, so the arrays must stay
        // in tag order. Tag 2 gets Key_1 + 2, which is Ctrl+3.
        QAction* a = Add(view, names[tag], texts[tag], {QKeySequence(Qt::CTRL | (Qt::Key_1 + tag))});
        QObject::connect(a, &QAction::triggered, &form, [&form, tag] { form.ShowViewOfTag(tag); });
        views << a;
    }

    QMenu* pbxMenu = bar->addMenu("&PBX");
    pbxMenu->setObjectName("PbxMI");
    // Qt tells the main Return key from the keypad's Enter, so both are bound.
    QAction* send = Add(pbxMenu, "SendMI", "&Send to PBX",
                        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    QAction* readAgain = Add(pbxMenu, "ReadAgainMI", "&Read again", {});
    QObject::connect(readAgain, &QAction::triggered, &form, [&form] { form.ReadAgainActionExecute(); });

    QMenu* help = bar->addMenu("&Help");
    help->setObjectName("HelpMI");
    QAction* keys = Add(help, "ShortcutsMI", "&Keyboard shortcuts", {QKeySequence::HelpContents});
    QObject::connect(keys, &QAction::triggered, &form, [&form] { form.ShortcutsMIClick(); });
    help->addSeparator();
    QAction* about = Add(help, "AboutItem", "&About pbxprog", {});
    QObject::connect(about, &QAction::triggered, &form, [&form] { form.AboutMIClick(); });

    const struct {
        QAction* Action;
        void (TBaseFrame::*Command)();
    } routed[] = {{save, &TBaseFrame::SaveCommand},   {load, &TBaseFrame::LoadCommand},
                  {undo, &TBaseFrame::UndoCommand},   {redo, &TBaseFrame::RedoCommand},
                  {copy, &TBaseFrame::CopyCommand},   {paste, &TBaseFrame::PasteCommand},
                  {find, &TBaseFrame::FindCommand},   {send, &TBaseFrame::SendCommand}};
    // These act on the view, not the form. Send is among them, so its item follows the view shown
    // and not the connection.
    for (const auto& r : routed) {
        QObject::connect(r.Action, &QAction::triggered, &form,
                         [&form, command = r.Command] { OnView(form, [command](TBaseFrame& v) { (v.*command)(); }); });
        ViewCommands << r.Action;
    }
    ViewSwitches << views;
    PbxCommands << readAgain;
    // File must stay first, since FileMenu() returns entry 0; the order is also that of the
    // shortcut list.
    Menus << file << edit << view << pbxMenu << help;

    // F10 opens the menu bar's first menu.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), &form);
    f10->setObjectName("MenuBarKey");
    QObject::connect(f10, &QShortcut::activated, bar, [bar, file] { bar->setActiveAction(file->menuAction()); });
}

// The menu owns the new action; the form only lists it too, so that its keys belong to the window
// itself. An empty key list gives an item without a shortcut.
QAction* TMainMenus::Add(QMenu* menu, const char* name, const QString& text, const QList<QKeySequence>& keys) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setShortcuts(keys);
    // The window's keys, wherever the focus is in it.
    a->setShortcutContext(Qt::WindowShortcut);
    Form.addAction(a);
    return a;
}

// A running operation (idle false) turns all three lists off, and a disabled action's keys are
// dead too. After a lost link with a view still open, connected is false and the rest true: the
// view commands and switches stay usable, the PBX commands do not.
void TMainMenus::Update(bool connected, bool viewsOpen, bool idle, bool viewShown) {
    for (QAction* a : ViewCommands) a->setEnabled(viewShown && idle);
    for (QAction* a : ViewSwitches) a->setEnabled(viewsOpen && idle);
    for (QAction* a : PbxCommands) a->setEnabled(connected && idle);
}

QStringList TMainMenus::ShortcutLines() const {
    QStringList lines;
    for (QMenu* menu : Menus)
        for (QAction* a : menu->actions()) {
            // Items without a key, such as Back up PBX, are left out.
            if (a->isSeparator() || a->shortcuts().isEmpty()) continue;
            QStringList keys;
            for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::NativeText);
            // The marks are removed from returned copies, so the menus keep their mnemonics. The
            // tab parts the command from its keys.
            lines << QString("%1 > %2\t%3").arg(menu->title().remove('&'), a->text().remove('&'), keys.join(", "));
        }
    lines << "The menus\tF10, or Alt and a menu's underlined letter";
    return lines;
}

}  // namespace pbx
