// Input the PBX cannot hold, in the extensions and speed-dial views against
// pbxsim: a name character the code page lacks and a '+' in a number are
// refused with their reason when typed, pasted or loaded (naming the cell),
// and at "Send to PBX" one record that still cannot be stored is refused
// alone: the other records reach the PBX.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "support/read_tables.h"
#include "support/sim_view_host.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/qt/cell_marks.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/rows_model.h"
#include "views/qt/view_classes.h"
#include "views/qt/view_status.h"
#include "views/row_editor.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::TSimViewHost;
using test::TUserAnswers;

const QString Lukasz = QString::fromUtf8("\xC5\x81ukasz");
const char* const PlusReason = "the PBX dials digits, * and #; write the international prefix";

template <class TView>
class UnstorableInput : public ::testing::Test {
protected:
    void Open(TViewTag tag, int model = 1) {
        SetAnsiCodePage("CP1252");
        Host = std::make_unique<TSimViewHost>("gui_unstorable", model);
        ASSERT_TRUE(Host->Start()) << Host->Error;
        ASSERT_NO_FATAL_FAILURE(Frame = test::ShowView<TView>(*Host, CreateFrame(tag, *Host)));
    }
    void TearDown() override {
        Frame.reset();
        Host.reset();
        TRowsFrame::FileChooser() = nullptr;
    }
    QModelIndex Cell(int row, int col) { return Frame->Proxy()->mapFromSource(Frame->Model()->index(row, col)); }
    QString Text(int row, int col) {
        return QString::fromStdString(Frame->Rows().Row(static_cast<size_t>(row))[static_cast<size_t>(col)]);
    }
    // Opens the cell's editor, empties it, types the keys and pastes `pasted` (when given)
    // at the end, then says what the editor shows and its note; Enter ends the edit.
    void EditCell(int row, int col, const QString& keys, const QString& pasted, QString& shown, QString& note) {
        QTableView* grid = Frame->Grid();
        grid->scrollTo(Cell(row, col));
        grid->setCurrentIndex(Cell(row, col));
        grid->edit(Cell(row, col));
        QTest::qWait(20);
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        test::TypeText(edit, keys);
        if (!pasted.isEmpty()) {
            QApplication::clipboard()->setText(pasted);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        }
        shown = edit->text();
        note = Frame->Status()->Note().section("  ", -1);  // after the limit the editor states
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::qWait(50);
    }
    // A row changed past the checks, as kept edits put back after a crash are.
    void PutBack(int row, int col, const QString& text) {
        TRowsEditor& editor = Frame->Model()->Editor();
        TStringList cells = editor.Rows().Row(static_cast<size_t>(row));
        cells[static_cast<size_t>(col)] = text.toStdString();
        editor.ApplyRows({{static_cast<size_t>(row), cells}}, "put back unsent edits");
    }
    // A workbook of the view's sheet with the given rows; the next load reads it.
    void LoadRows(const std::string& sheetName, const std::vector<std::vector<std::string>>& rows, TUserAnswers& user) {
        TWorkbook book;
        TWorksheet& sheet = book.AddSheet(sheetName);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                sheet.WriteText(static_cast<uint32_t>(r), static_cast<uint16_t>(c), rows[r][c]);
        const std::string path = Host->Files.File("unstorable.xls");
        book.WriteToFile(path);
        TRowsFrame::FileChooser() = [path](QWidget*, bool, const QString&) { return QString::fromStdString(path); };
        Frame->ReadBtnClick();
        ASSERT_EQ(user.Texts.size(), 1);
    }
    std::unique_ptr<TSimViewHost> Host;
    std::unique_ptr<TView> Frame;
};

using SpeedDialInput = UnstorableInput<TSpeedDialFrame>;
using ExtensionInput = UnstorableInput<TMainExtFrame>;

TEST_F(SpeedDialInput, APlusIsRefusedWithItsReasonTypedPastedAndLoaded) {
    ASSERT_NO_FATAL_FAILURE(Open(vtSpeedDials));
    const int col = TSpeedDialDSlist::colDial;
    const std::string note = std::string("Number: '+' refused: ") + PlusReason + ".";
    QString shown, said;
    // Typed: the key is refused and the note says why.
    ASSERT_NO_FATAL_FAILURE(EditCell(10, col, "+41", {}, shown, said));
    EXPECT_EQ(shown, "41");
    EXPECT_EQ(said.toStdString(), "Number: '+' refused: " + std::string(PlusReason) + ".");
    // Pasted into the editor: the whole paste is refused, nothing of it is taken.
    ASSERT_NO_FATAL_FAILURE(EditCell(11, col, "00", "+41 44-123", shown, said));
    EXPECT_EQ(shown, "00");
    EXPECT_EQ(said.toStdString(), note);
    EXPECT_EQ(Text(11, col), "00");
    // The written form's separators alone are left out, with a note.
    ASSERT_NO_FATAL_FAILURE(EditCell(12, col, "", "044 123-45", shown, said));
    EXPECT_EQ(shown, "04412345");
    EXPECT_EQ(said, "Number: 2 characters not allowed in a dial number were left out.");
    EXPECT_EQ(Text(12, col), "04412345");
    {
        // Pasted into the cell: refused, naming it.
        TUserAnswers user;
        QApplication::clipboard()->setText("+41 44-123");
        Frame->Grid()->setCurrentIndex(Cell(13, col));
        Frame->PasteCells();
        QTest::qWait(20);
        ASSERT_EQ(user.Texts.size(), 1);
        EXPECT_EQ(user.Texts[0].toStdString(),
                  std::string("Nothing pasted: # 13, Number '+41 44-123': '+': ") + PlusReason);
        // A block of rows: the refused cell is named, the others go.
        user.Texts.clear();
        QApplication::clipboard()->setText("Abroad\t+41 44-123\nHome\t044 123\n");
        Frame->Grid()->setCurrentIndex(Cell(14, TSpeedDialDSlist::colName));
        Frame->PasteCells();
        ASSERT_EQ(user.Texts.size(), 1);
        EXPECT_TRUE(user.Texts[0].contains(QString("# 14, Number '+41 44-123': '+': ") + PlusReason))
            << user.Texts[0].toStdString();
        EXPECT_EQ(Text(14, TSpeedDialDSlist::colName), "Abroad");
        EXPECT_NE(Text(14, col), "4144123");
        EXPECT_EQ(Text(15, col), "044123");
        EXPECT_TRUE(Frame->StatusLine().contains("1 cell refused")) << Frame->StatusLine().toStdString();
    }
    EXPECT_EQ(Text(10, col), "41");
    {
        // Loaded from a workbook: refused, naming the cell.
        TUserAnswers user;
        ASSERT_NO_FATAL_FAILURE(LoadRows("Speed dials", {{"#", "Name", "Number"}, {"20", "Abroad", "+41 44-123"}}, user));
        EXPECT_TRUE(user.Texts[0].contains(QString("cell C2 (# 20, Number) '+41 44-123': '+': ") + PlusReason))
            << user.Texts[0].toStdString();
        EXPECT_NE(Text(20, col), "4144123");
        EXPECT_NE(Text(20, TSpeedDialDSlist::colName), "Abroad");
    }
}

TEST_F(ExtensionInput, ANameTheCodePageLacksIsRefusedWithItsReasonTypedPastedAndLoaded) {
    ASSERT_NO_FATAL_FAILURE(Open(vtExtensions));
    const int col = TMainExtDSlist::colName;
    const std::string reason = "the code page CP1252 has no character '\xC5\x81'";
    QString shown, said;
    ASSERT_NO_FATAL_FAILURE(EditCell(1, col, Lukasz, {}, shown, said));
    EXPECT_EQ(shown, "ukasz");
    EXPECT_EQ(said.toStdString(), "Name: '\xC5\x81' refused: " + reason + ".");
    ASSERT_NO_FATAL_FAILURE(EditCell(2, col, "Dr", Lukasz, shown, said));
    EXPECT_EQ(shown, "Dr");
    EXPECT_EQ(said.toStdString(), "Name: '\xC5\x81' refused: " + reason + ".");
    {
        TUserAnswers user;
        QApplication::clipboard()->setText(Lukasz);
        Frame->Grid()->setCurrentIndex(Cell(3, col));
        Frame->PasteCells();
        QTest::qWait(20);
        ASSERT_EQ(user.Texts.size(), 1);
        EXPECT_EQ(user.Texts[0], QString::fromStdString("Nothing pasted: # 4, Name '" + Lukasz.toStdString() + "': " + reason));
        EXPECT_NE(Text(3, col), Lukasz);
        EXPECT_EQ(Frame->UnsentCount(), 2);  // the typed "ukasz" and "Dr" only
    }
    {
        TUserAnswers user;
        const std::string number = Text(4, TMainExtDSlist::colExtension).toStdString();
        ASSERT_NO_FATAL_FAILURE(LoadRows("Extensions", {{"#", "Extension", "Name", "COS"}, {"5", number, Lukasz.toStdString(), "1"}}, user));
        EXPECT_TRUE(user.Texts[0].contains(QString::fromStdString("cell C2 (# 5, Name) '" + Lukasz.toStdString() + "': " + reason)))
            << user.Texts[0].toStdString();
        EXPECT_NE(Text(4, col), Lukasz);
    }
}

// Eight changed records, one of them holding a name the code page lacks (put
// there past the editor, as kept edits put back after a crash are): seven
// reach the PBX, the eighth is named and stays an unsent edit.
TEST_F(SpeedDialInput, OneUnstorableRecordAmongEightIsRefusedAloneAtSend) {
    ASSERT_NO_FATAL_FAILURE(Open(vtSpeedDials, 1));
    const int name = TSpeedDialDSlist::colName;
    for (int row = 40; row < 47; ++row)
        ASSERT_TRUE(Frame->Proxy()->setData(Cell(row, name), QString("Sent %1").arg(row), Qt::EditRole));
    const QString held47 = Text(47, name);
    PutBack(47, name, Lukasz);
    EXPECT_EQ(Cell(47, name).data(Qt::BackgroundRole).value<QBrush>(), WarningCellBrush());
    EXPECT_EQ(Cell(46, name).data(Qt::BackgroundRole).value<QBrush>(), EditedCellBrush());
    ASSERT_EQ(Frame->UnsentCount(), 8);
    TUserAnswers user;
    Frame->ApplyBtnClick();
    ASSERT_EQ(user.Texts.size(), 1) << user.Texts.join("|").toStdString();
    EXPECT_TRUE(user.Texts[0].startsWith("Speed dials: the other changed records were sent; this one was refused"))
        << user.Texts[0].toStdString();
    EXPECT_TRUE(user.Texts[0].contains(QString("Speed dial 47: the name '") + Lukasz + "' was refused (the code page CP1252"))
        << user.Texts[0].toStdString();
    const std::string line = Frame->StatusLine().toStdString();
    EXPECT_EQ(line.rfind("Speed dials: 7 changed records sent to the PBX at ", 0), 0u) << line;
    EXPECT_NE(line.find("; 1 record refused, kept as an unsent edit: Speed dial 47: "), std::string::npos) << line;
    // The eighth stays the user's, unsent; the seven are the PBX's now.
    EXPECT_EQ(Frame->UnsentCount(), 1);
    EXPECT_EQ(Text(47, name), Lukasz);
    EXPECT_TRUE(Frame->DataChanged);
    // Tinted as a warning, the reason in its tooltip.
    EXPECT_EQ(Cell(47, name).data(Qt::BackgroundRole).value<QBrush>(), WarningCellBrush());
    EXPECT_TRUE(Cell(47, name).data(Qt::ToolTipRole).toString().startsWith(
        "The PBX cannot store this: the code page CP1252 has no character"))
        << Cell(47, name).data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_EQ(Cell(46, name).data(Qt::BackgroundRole), QVariant());
    // Counted on the PBX: seven new names, the eighth as it was.
    Host->Disconnect();
    auto pbx = Host->ReadAgain();
    ASSERT_TRUE(pbx);
    int arrived = 0;
    for (int row = 40; row < 48; ++row) {
        std::string number, stored;
        pbx->Registry.SpeedDials->GetSpeedDial(row, number, stored);
        if (stored == "Sent " + std::to_string(row)) ++arrived;
        if (row == 47) {
            EXPECT_EQ(QString::fromStdString(AnsiToUtf8(stored)), held47);
        }
    }
    EXPECT_EQ(arrived, 7);
}

TEST_F(ExtensionInput, WhenNoChangedRecordCanBeStoredNothingIsSentAndTheyAreNamed) {
    ASSERT_NO_FATAL_FAILURE(Open(vtExtensions, 5));
    PutBack(2, TMainExtDSlist::colName, Lukasz);
    const int operations = Host->OperationsEver;
    TUserAnswers user;
    Frame->ApplyBtnClick();
    ASSERT_EQ(user.Texts.size(), 1) << user.Texts.join("|").toStdString();
    EXPECT_TRUE(user.Texts[0].startsWith("Nothing was sent: no changed record can be stored.\nExtension record 3: the name"))
        << user.Texts[0].toStdString();
    EXPECT_EQ(Host->OperationsEver, operations);
    EXPECT_TRUE(Frame->StatusLine().startsWith("Extensions: nothing sent: 1 record refused"))
        << Frame->StatusLine().toStdString();
    EXPECT_EQ(Text(2, TMainExtDSlist::colName), Lukasz);
    EXPECT_FALSE(Host->Tables().ExtParameters->Editing);
}

}  // namespace
}  // namespace pbx
