// The main window's care of unsent edits: the recovery file written at every
// change, Reconnect after a lost link, the offer of kept edits at the next
// connection to the same PBX (merged on top of what it holds now, conflicts
// chosen by the user), the views of tables that were not read and their
// "Read again", and the question before edits would be left.
#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>

#include "app/not_read_text.h"
#include "app/qt/main_form.h"
#include "views/count_text.h"
#include "app/qt/merge_dialog.h"
#include "programme/change_count.h"
#include "programme/edit_merge.h"
#include "programme/recovery_file.h"
#include "views/qt/Info_progress.h"
#include "views/qt/frame_base.h"
#include "views/qt/frame_not_read.h"
#include "views/qt/message_boxes.h"
#include "views/qt/view_classes.h"

namespace pbx {

namespace {

const char* const ViewNames[3] = {"Extensions", "Speed dials", "Flex buttons"};

TViewKind KindOf(int tag) {
    return tag == vtExtensions ? TViewKind::Extensions : tag == vtSpeedDials ? TViewKind::SpeedDials : TViewKind::Keys;
}

// The view that holds the edits of a table (the keys view holds the dial strings too).
int TagOfTable(const std::string& table) {
    if (table == "Extensions") return vtExtensions;
    if (table == "Speed dials") return vtSpeedDials;
    if (table == "Flex buttons" || table == "Dial strings") return vtFlexButtons;
    return -1;
}

std::string TableList(const TUnsentEdits& edits) {
    std::string names;
    for (const TTableEdits& t : edits.Tables)
        if (!t.Empty()) names += (names.empty() ? "" : ", ") + t.Table;
    return names;
}

}  // namespace

std::string TForm1::RecoveryFile() const {
    if (Identity.Model < 0) return {};
    return RecoveryFilePath(QFileInfo(IniFile).absolutePath().toStdString(), Identity.Model, Identity.Place);
}

TUnsentEdits TForm1::CollectEdits() {
    TUnsentEdits edits = CollectUnsentEdits(Registry, Identity);
    for (TBaseFrame* view : Views)
        if (view != nullptr) view->AddRowEdits(edits, Identity.Model);
    return edits;
}

void TForm1::EditsChanged() {
    // Written from the event loop, once per burst of changes.
    if (Identity.Model < 0 || RecoveryWritePending) return;
    RecoveryWritePending = true;
    QTimer::singleShot(0, this, [this] {
        RecoveryWritePending = false;
        WriteRecovery();
    });
}

TUnsentEdits TForm1::EditsToKeep() {
    TUnsentEdits edits = CollectEdits();
    // Kept edits still waiting for their tables, and those of a file this
    // connection has not put back, stay in the file.
    if (PendingKept) edits = UniteEdits(edits, *PendingKept);
    if (std::optional<TUnsentEdits> kept = UntakenKeptEdits()) edits = UniteEdits(edits, *kept);
    return edits;
}

std::optional<TUnsentEdits> TForm1::UntakenKeptEdits() {
    if (KeptFileTaken || Identity.Model < 0) return std::nullopt;
    // Read once: later writes of this connection hold the views' edits too,
    // which must not come back from the file once undone or sent.
    if (KeptAtLogin) return KeptAtLogin;
    const std::string path = RecoveryFile();
    std::optional<TUnsentEdits> kept;
    try {
        kept = LoadRecoveryFile(path);
    } catch (const std::exception& e) {
        KeptFileTaken = true;
        const std::string aside = SetRecoveryFileAside(path, "damaged");
        ShowError(this, MessageText("The unsent edits kept for this PBX cannot be used: " + std::string(e.what()) +
                                    "\r\rNothing was put back. The file was set aside as \"" + aside + "\"."));
        return std::nullopt;
    }
    if (!kept || kept->Empty()) {
        KeptFileTaken = true;
        return std::nullopt;
    }
    if (const std::string refusal = RecoveryRefusal(*kept, Identity); !refusal.empty()) {
        KeptFileTaken = true;
        const std::string aside = SetRecoveryFileAside(path, "other PBX");
        ShowError(this, MessageText("The unsent edits kept for this link were made on another PBX: " + refusal +
                                    ".\r\rNothing was merged. They stay in \"" + aside + "\"."));
        return std::nullopt;
    }
    KeptAtLogin = std::move(kept);
    return KeptAtLogin;
}

void TForm1::WriteRecovery() {
    // During an operation the tables are half committed, and between a
    // (re)connection's read and the edits put back they hold none: the write
    // waits until then.
    if (Identity.Model < 0 || OperationRunning() || HoldRecovery) return;
    const std::string path = RecoveryFile();
    try {
        WriteRecoveryFile(path, EditsToKeep());
    } catch (const std::exception& e) {
        Notice(QString("The unsent edits could not be kept in the recovery file: %1").arg(QString::fromUtf8(e.what())));
    }
}

std::string TForm1::SetRecoveryFileAside(const std::string& path, const std::string& why) {
    const QFileInfo info(QString::fromStdString(path));
    const QString aside = info.absolutePath() + "/" + info.completeBaseName() + " (" + QString::fromStdString(why) +
                          " " + QDateTime::currentDateTime().toString("yyyy-MM-dd hh.mm.ss") + ")." + info.suffix();
    if (!QFile::rename(info.absoluteFilePath(), aside)) return path;
    return aside.toStdString();
}

TBaseFrame* TForm1::CreateView(int tag) {
    const std::string missing = NotReadText(*RAlist, KindOf(tag));
    TBaseFrame* view = nullptr;
    if (!missing.empty()) {
        view = new TNotReadFrame(*this, ViewNames[tag], QString::fromStdString(missing), [this, tag] { ReadAgainFor(tag); });
        Toggles[tag]->setToolTip(QString("%1: not read").arg(ViewNames[tag]));
    } else {
        view = CreateFrame(tag, *this);
        Toggles[tag]->setToolTip(QString());
    }
    ViewArea->layout()->addWidget(view);
    view->SetPbxReachable(Connected);
    return view;
}

void TForm1::ReadAgainFor(int tag) {
    if (OperationRunning() || !Connected) return;
    bool wrongModel = false;
    {
        TPbxOperationGuard operation(*this);
        TInfoProgress progress(&CommObj, this);
        ProgressWindow = &progress;
        progress.EnableCancel();
        progress.show();
        try {
            RAlist->ReadAgain(RAlist->MissingFor(KindOf(tag)), progress.Tracker());
            // Once every table is read, they are checked as a read of all of them is.
            const std::vector<TPbxBaseData*> all = RAlist->AllTables();
            if (std::all_of(all.begin(), all.end(), [this](const TPbxBaseData* t) { return RAlist->IsRead(t); }))
                wrongModel = RefuseWrongModel(progress);
        } catch (const std::exception& e) {
            progress.AddNote(e.what());
            progress.ShowCloseButton(true);
        }
        progress.WaitForClose();
        LastProgress = progress.Lines();
        ProgressWindow = nullptr;
    }
    // The placeholder goes once the event loop is back (its button is still
    // in its click); the view comes in its place when its tables are read now.
    QTimer::singleShot(0, this, [this, tag, wrongModel] {
        // A PBX of another model is left; its tables were emptied already.
        if (wrongModel && Connected && !OperationRunning()) {
            Disconnect();
            return;
        }
        if (Views[tag] == nullptr || Views[tag]->objectName() != "NotReadFrame" || OperationRunning()) return;
        // A read stopped or failed on a live link leaves the tables unread:
        // the placeholder stays, and kept edits keep waiting for them.
        if (!NotReadText(*RAlist, KindOf(tag)).empty()) return;
        const bool shown = View == Views[tag];
        if (shown) DestroyView();
        else delete std::exchange(Views[tag], nullptr);
        if (Connected && PendingKept) {
            TUnsentEdits kept = std::move(*PendingKept);
            PendingKept.reset();
            MergeKept(std::move(kept), std::exchange(PendingAsk, false));
        }
        if (!shown) return;
        Toggles[tag]->setChecked(true);
        ExtensionsTglClick(Toggles[tag]);
    });
}

void TForm1::PutBackPendingWhenRead() {
    // Once the event loop is back: the read's own steps (the view shown) come first.
    QTimer::singleShot(0, this, [this] {
        if (!Connected || !PendingKept || OperationRunning() || HoldRecovery) return;
        for (const TTableEdits& table : PendingKept->Tables) {
            if (table.Empty()) continue;
            const int tag = TagOfTable(table.Table);
            if (tag < 0 || !NotReadText(*RAlist, KindOf(tag)).empty()) return;
            // A view that holds edits of its own is not made again under them.
            if (Views[tag] != nullptr && Views[tag]->HasUnsentEdits()) return;
        }
        TUnsentEdits kept = std::move(*PendingKept);
        PendingKept.reset();
        MergeKept(std::move(kept), std::exchange(PendingAsk, false));
    });
}

void TForm1::Reconnect() {
    // Kept edits this session never offered (a file the last connection
    // could not put back) are offered; the edits of the views lost with the
    // link come back without a question.
    const bool offer = UntakenKeptEdits().has_value() || (PendingKept && PendingAsk);
    // The edits are in the file before anything else happens: whatever the
    // reconnect meets, they survive it.
    try {
        WriteRecoveryFile(RecoveryFile(), EditsToKeep());
    } catch (const std::exception& e) {
        ShowError(this, QString("Reconnect was not started: the unsent edits could not be kept in the recovery file "
                                "(%1). They are still in the views.")
                            .arg(QString::fromUtf8(e.what())));
        return;
    }
    RunConnection(true);
    AfterConnection(offer);
}

void TForm1::PutBackKeptEdits(bool ask) {
    struct TRelease {
        bool& Hold;
        ~TRelease() { Hold = false; }
    } release{HoldRecovery};
    if (RecoveryFile().empty()) return;
    std::optional<TUnsentEdits> kept = UntakenKeptEdits();
    // From here on the edits are the views' (or wait in PendingKept).
    KeptFileTaken = true;
    KeptAtLogin.reset();
    if (kept) MergeKept(std::move(*kept), ask);
}

void TForm1::MergeKept(TUnsentEdits kept, bool ask) {
    // While the questions below wait, the edits are neither in the views nor
    // waiting: no write may run until they are in one or the other.
    HoldRecovery = true;
    struct TRelease {
        bool& Hold;
        ~TRelease() { Hold = false; }
    } release{HoldRecovery};
    const std::string path = RecoveryFile();
    // Each table the edits belong to, and the view that will hold them, must have been read.
    for (const TTableEdits& table : kept.Tables) {
        if (table.Empty()) continue;
        const int tag = TagOfTable(table.Table);
        const std::string missing = tag < 0 ? std::string("no view edits it") : NotReadText(*RAlist, KindOf(tag));
        if (missing.empty()) continue;
        const std::string said = "Unsent edits of " + TableList(kept) +
                                 " are kept for this PBX; they are put back once the tables they need are "
                                 "read (\"Read again\"):\r" + missing;
        PendingKept = std::move(kept);
        PendingAsk = PendingAsk || ask;
        ShowInformation(this, MessageText(said));
        EditsChanged();  // written once the hold is over
        return;
    }
    const std::vector<TTableEdits> tables = kept.Tables;
    std::optional<TEditMerge> merge;
    try {
        merge.emplace(kept, Registry);
    } catch (const std::exception& e) {
        // Kept as they are: they stay in the file and are offered again.
        ShowError(this, MessageText("The unsent edits kept for this PBX cannot be put back: " + std::string(e.what()) +
                                    ".\r\rThey stay kept for this PBX."));
        PendingKept = std::move(kept);
        EditsChanged();
        return;
    }
    // The offer counts what the toggles count once the edits are back.
    if (ask && TotalOf(merge->AllChanges()) > 0) {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                        MessageText("Unsent edits of this PBX were kept from an earlier session: " +
                                    ChangeCountsText(merge->AllChanges()) +
                                    ".\r\rPut them back on top of what the PBX holds now? Records changed on the PBX "
                                    "meanwhile are listed for you to choose."),
                        QMessageBox::Yes | QMessageBox::Discard, this);
        box.setObjectName("RecoveryOffer");
        box.button(QMessageBox::Yes)->setText("Put them back");
        box.button(QMessageBox::Discard)->setText("Drop them");
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(box.button(QMessageBox::Yes));
        if (box.exec() == QMessageBox::Discard) {
            // Dropped: the file keeps only what the views and the waiting edits hold.
            try {
                WriteRecoveryFile(path, EditsToKeep());
            } catch (const std::exception& e) {
                Notice(QString("The recovery file could not be rewritten: %1").arg(QString::fromUtf8(e.what())));
            }
            return;
        }
    }
    TMergeDialog::Resolve(*merge, this);
    merge->Apply(Registry);
    // The views of the tables changed take the edits as their own unsent
    // edits: a view made from the tables before (holding no edits) is made again.
    const int shown = ViewTag;
    for (const TTableEdits& table : tables) {
        const int tag = TagOfTable(table.Table);
        if (table.Empty() || tag < 0) continue;
        if (Views[tag] != nullptr && !Views[tag]->HasUnsentEdits()) {
            if (View == Views[tag]) DestroyView();
            else delete std::exchange(Views[tag], nullptr);
        }
        if (Views[tag] != nullptr) continue;
        Views[tag] = CreateView(tag);
        Views[tag]->TakeTableEdits();
        Views[tag]->hide();
    }
    if (shown >= 0 && View == nullptr) ShowViewOfTag(shown);
    std::string done = "Unsent edits put back: " + ChangeCountsText(merge->MineChanges()) + " without a question";
    if (!merge->Conflicts().empty())
        done += "; " + ChangeCountsText(merge->ConflictChanges()) + " changed on the PBX too, as you chose";
    for (const std::string& refused : merge->Refused()) done += "; " + refused;
    Notice(QString::fromStdString(done));
    if (!merge->Refused().empty()) ShowError(this, QString::fromStdString(done));
    // From now on against what the PBX holds now.
    HoldRecovery = false;
    WriteRecovery();
}

bool TForm1::ConfirmLeaveEdits(bool closing) {
    std::string names;
    for (TBaseFrame* view : ViewsWithUnsentEdits())
        for (int tag = 0; tag < 3; ++tag)
            if (Views[tag] == view) names += (names.empty() ? "" : ", ") + std::string(ViewNames[tag]);
    if (names.empty()) {
        // Kept edits no view holds (waiting for their tables, or a file not
        // put back yet) stay in the file.
        if (Identity.Model >= 0 && (PendingKept || !KeptFileTaken)) {
            try {
                WriteRecoveryFile(RecoveryFile(), EditsToKeep());
            } catch (const std::exception&) {
                // The file as it was holds them.
            }
        }
        return true;
    }
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    MessageText("Unsent edits in " + names + ": the PBX does not hold them.\r\r"
                                "Keep them: they are offered again at the next connection to this PBX.\r"
                                "Drop them: they are lost."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName("LeaveEditsQuestion");
    box.button(QMessageBox::Save)->setText("Keep them");
    box.button(QMessageBox::Discard)->setText("Drop them");
    box.button(QMessageBox::Cancel)->setText(closing ? "Cancel" : "Stay connected");
    box.setDefaultButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Save) {
        if (Identity.Model < 0) return true;
        try {
            WriteRecoveryFile(RecoveryFile(), EditsToKeep());
        } catch (const std::exception& e) {
            ShowError(this, QString("The unsent edits could not be kept: %1").arg(QString::fromUtf8(e.what())));
            return false;
        }
        return true;
    }
    if (answer == QMessageBox::Discard) {
        // The views' edits go; kept edits no view holds were not asked about and stay.
        try {
            if (Identity.Model >= 0) {
                TUnsentEdits waiting{Identity, {}};
                if (PendingKept) waiting = UniteEdits(waiting, *PendingKept);
                if (std::optional<TUnsentEdits> kept = UntakenKeptEdits()) waiting = UniteEdits(waiting, *kept);
                WriteRecoveryFile(RecoveryFile(), waiting);
            }
        } catch (const std::exception&) {
            // A file left behind is offered again and can be dropped then.
        }
        return true;
    }
    return false;
}

}  // namespace pbx
