// The extensions view and the keys that name extensions: the renumbering
// offer, "Where used", and sending the keys a renumbering changed.
#include <QAction>
#include <QTableView>

#include "flexbuttons/key_changes.h"
#include "flexbuttons/key_references.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/write_outcome.h"
#include "tables/table_registry.h"
#include "views/block_patches.h"
#include "views/count_text.h"
#include "views/progress_tracker.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/message_boxes.h"
#include "views/qt/rows_model.h"
#include "views/qt/send_to_pbx.h"
#include "views/qt/where_used_dialog.h"
#include "views/where_used.h"
#include "workbook/kxtda_consts.h"

namespace pbx {

namespace {

// "1 SDN key follows extension 650 by itself" for each record whose number
// in the rows differs from the PBX's and that keys name by the record itself
// ("; " between records).
std::string FollowingKeysNote(const TTableRegistry& tables, const TRowsEditor& rows) {
    if (tables.FlexButtons == nullptr || !tables.FlexButtons->IsValid()) return {};
    std::string note;
    for (size_t i = 0; i < rows.Rows().Count(); ++i) {
        const std::string& number = rows.Rows().Row(i)[TMainExtDSlist::colExtension];
        if (number.empty() || number == rows.HeldCell(i, TMainExtDSlist::colExtension)) continue;
        const std::string text = FollowingKeysText(KeysFollowingRecord(tables, static_cast<int>(i)), number);
        if (!text.empty()) note += (note.empty() ? "" : "; ") + text;
    }
    return note;
}

}  // namespace

void TMainExtFrame::SetUpReferences() {
    auto* whereUsed = new QAction("Where used", Grid());
    whereUsed->setObjectName("WhereUsedAction");
    whereUsed->setToolTip("The keys, NDSS keys and speed dials that name this extension's number");
    connect(whereUsed, &QAction::triggered, this, &TMainExtFrame::WhereUsedClick);
    AddContextAction(whereUsed);
    AddBarAction(whereUsed);
    // After the edit has ended, so the question is not asked inside it.
    connect(Model(), &TRowsModel::CellStored, this,
            [this](int row, int column, const QString& old) {
                if (column == TMainExtDSlist::colExtension) OfferRenumbering(row, old);
            },
            Qt::QueuedConnection);
}

void TMainExtFrame::OfferRenumbering(int row, const QString& oldNumber) {
    if (oldNumber.isEmpty() || static_cast<size_t>(row) >= List.Count()) return;
    const std::string newNumber = List.Row(static_cast<size_t>(row))[TMainExtDSlist::colExtension];
    if (newNumber.empty() || newNumber == oldNumber.toStdString()) return;
    TTableRegistry& tables = Host.Tables();
    if (tables.FlexButtons == nullptr || !tables.FlexButtons->IsValid()) return;
    const std::string old = oldNumber.toStdString();
    // Keys that name the record itself follow it by themselves: they are
    // said, not changed nor sent.
    const std::vector<TKeyReference> following = KeysFollowingRecord(tables, row);
    const std::vector<TKeyReference> keys = KeysNotFollowing(KeysNamingNumber(tables, old), following);
    if (keys.empty()) {
        if (!following.empty()) Say(QString::fromStdString(RenumberedText(old, newNumber, 0, true, following)));
        return;
    }
    if (!AskYesNo(this, MessageText(RenumberQuestion(old, newNumber, keys, following)))) {
        Say(QString::fromStdString(RenumberedText(old, newNumber, 0, false, following)));
        return;
    }
    TFlexButtons& table = *tables.FlexButtons;
    if (!table.Editing) {
        table.BeginEdit();
        KeysEdited = true;
    }
    const std::vector<TPbxBaseData*> edited{&table};
    const auto before = WorkingCopiesOf(edited);
    const int changed = PointKeysAt(tables, keys, newNumber, row);
    auto step = std::make_unique<TBlocksCommand>(edited, "renumber keys", DiffBlocks(before, WorkingCopiesOf(edited)),
                                                 [this] { SyncChanged(); });
    TEditHistory& history = RowsEditor().Edits();
    if (!step->Empty()) {
        // With the new number, as one step; a step that came between keeps them apart.
        if (history.CanUndo() && !history.CanRedo())
            history.JoinLast(std::move(step));
        else
            history.Push(std::move(step));
    }
    SyncChanged();
    Say(QString::fromStdString(RenumberedText(old, newNumber, static_cast<std::size_t>(changed), true, following)));
}

int TMainExtFrame::UnsentCount() const {
    int keys = 0;
    if (KeysEdited) keys = static_cast<int>(ChangedKeys(const_cast<TMainExtFrame*>(this)->Host.Tables()).size());
    return TRowsFrame::UnsentCount() + keys;
}

TSentParts TMainExtFrame::SentParts() const {
    TSentParts parts;
    const int rows = TRowsFrame::UnsentCount();
    const int keys = UnsentCount() - rows;
    if (rows > 0 || keys == 0) parts.push_back(CountText(rows, "changed record", "changed records"));
    if (keys > 0) parts.push_back(CountText(keys, "key", "keys"));
    // Keys that name a renumbered record follow it without being sent: the
    // count says so, or it would seem to have left them out.
    const std::string following = FollowingKeysNote(const_cast<TMainExtFrame*>(this)->Host.Tables(), *ExtEditor);
    if (!following.empty()) parts.back() += " (" + following + ")";
    return parts;
}

bool TMainExtFrame::SendRenumberedKeys(std::string& failure, TTableOutcome& outcome) {
    TFlexButtons& keys = *Host.Tables().FlexButtons;
    if (!KeysEdited || !keys.IsEdited()) return true;
    const std::vector<ByteString> held = keys.Blocks;
    const auto edits = keys.EditCopy;
    keys.CommitEdit();
    // A write the PBX did not acknowledge is read back, as every send's.
    std::string raised;
    const bool ok = RunPbxWrite(
        Host, kxtda_consts::flexbuttonsmsg, 1,
        [&](TProgressTracker& progress) {
            progress.BeginOperation(keys.PlanWrite().Bytes);
            outcome = WriteTable(keys, "Flex buttons", held, &progress);
            return outcome.State == TTableState::Stored;
        },
        &raised);
    if (!ok) failure = outcome.Table.empty() ? raised : OutcomeText(outcome, ViewsHowToCheck);
    keys.BeginEdit();
    if (!ok) {
        // The PBX's data stays the table's own and the edits stay unsent.
        keys.Blocks = held;
        keys.EditCopy = edits;
    }
    return ok;
}

void TMainExtFrame::WhereUsedClick() {
    const QModelIndex current = Grid()->currentIndex();
    if (!current.isValid()) {
        Say("Where used: choose an extension first.");
        return;
    }
    const int row = Proxy()->mapToSource(current).row();
    const std::string number = List.Row(static_cast<size_t>(row))[TMainExtDSlist::colExtension];
    if (number.empty()) {
        Say("Where used: this record has no number.");
        return;
    }
    const std::vector<TUsePlace> uses = WhereUsed(Host.Tables(), number);
    if (uses.empty()) {
        Say(QString("Where used: no key, NDSS key or speed dial names %1.").arg(QString::fromStdString(number)));
        return;
    }
    TWhereUsedDialog dialog(QString::fromStdString(number), uses, this);
    if (dialog.exec() == QDialog::Accepted && dialog.Chosen() != nullptr) Host.GoTo(*dialog.Chosen());
}

}  // namespace pbx
