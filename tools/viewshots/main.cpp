// viewshots: connects to a PBX on the LAN, reads every table, opens each
// editing view in a window as the main window would show it and saves PNG
// pictures of them: a row being edited, an invalid key cell tinted, the copy
// page, the label column of a model that keeps no labels (read-only, its
// reason shown), a DSS key to a number no extension has (tinted, its reason
// shown) and one to a number the numbering plan does not dial (refused, why).
//
//   viewshots HOST:PORT MODEL PASSWORD-FILE OUTPUT-FOLDER
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolTip>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/Read_all.h"
#include "flexbuttons/key_references.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "flexbuttons/qt/VTR_ExtensionsList.h"
#include "protocol/CommKXTDA.h"
#include "tables/number_reference.h"
#include "tables/table_registry.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/frame_SpeedDial.h"
#include "views/qt/rows_model.h"
#include "views/qt/simple_view_host.h"
#include "views/qt/view_classes.h"

using namespace pbx;

namespace {

class NoProgress : public TStepProgress {
public:
    void AddStep(const std::string&, int, int) override {}
};


bool Save(QWidget* w, const QString& folder, const char* name, bool wholeScreen = false) {
    QTest::qWait(150);
    const QString path = folder + "/" + name;
    // A drop-down list is a window of its own: only the screen shows it.
    const QPixmap picture = wholeScreen ? QGuiApplication::primaryScreen()->grabWindow(0) : w->grab();
    if (!picture.save(path)) {
        std::fprintf(stderr, "viewshots: cannot write %s\n", path.toStdString().c_str());
        return false;
    }
    std::printf("%s\n", path.toStdString().c_str());
    return true;
}

// Opens the cell's editor and types into it, leaving the edit open.
void EditOpen(QTableView* grid, const QModelIndex& index, const QString& keys) {
    grid->scrollTo(index);
    grid->setCurrentIndex(index);
    grid->edit(index);
    QTest::qWait(50);
    QLineEdit* edit = nullptr;
    for (QLineEdit* e : grid->findChildren<QLineEdit*>())
        if (e->isVisible()) edit = e;
    if (edit != nullptr) {
        edit->selectAll();
        QTest::keyClicks(edit, keys);
    }
}

// Shows the cell's tool tip where the mouse would rest on it.
void ShowTip(QTableView* grid, const QModelIndex& index) {
    grid->scrollTo(index);
    const QRect cell = grid->visualRect(index);
    QToolTip::showText(grid->viewport()->mapToGlobal(cell.center()), index.data(Qt::ToolTipRole).toString(),
                       grid->viewport());
    QTest::qWait(300);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: viewshots HOST:PORT MODEL PASSWORD-FILE OUTPUT-FOLDER\n");
        return 64;
    }
    QApplication app(argc, argv);
    const std::string address = argv[1];
    const size_t colon = address.rfind(':');
    std::string password;
    std::getline(std::ifstream(argv[3]), password);
    const QString folder = QString::fromLocal8Bit(argv[4]);
    QDir().mkpath(folder);

    TKXTDAcomm comm;
    comm.PbxModel = std::atoi(argv[2]);
    comm.IpAddress = address.substr(0, colon);
    comm.IpPort = std::atoi(address.c_str() + colon + 1);
    if (comm.Connect(password, chLan) != crConnected) {
        std::fprintf(stderr, "viewshots: no login to %s\n", address.c_str());
        return 2;
    }
    TTableRegistry registry;
    TRAlist list(comm, registry);
    NoProgress progress;
    if (!list.ReadAll(progress)) {
        std::fprintf(stderr, "viewshots: reading the tables failed\n");
        return 3;
    }
    TSimpleViewHost host(comm, registry);
    host.setWindowTitle("RI-RID/ARU/ZIV uravuz ovidodu");
    host.resize(900, 640);
    host.move(0, 0);
    host.show();
    bool ok = true;

    {
        std::unique_ptr<TBaseFrame> frame(CreateFrame(vtExtensions, host));
        auto* ext = static_cast<TMainExtFrame*>(frame.get());
        frame->setParent(&host);
        frame->resize(host.size());
        frame->show();
        ok = Save(&host, folder, "views-extensions.png") && ok;
        ext->HeaderClick(2);
        EditOpen(ext->Grid(), ext->Proxy()->index(3, 2), "Reception desk");
        ok = Save(&host, folder, "views-extensions-editing.png") && ok;
    }
    {
        std::unique_ptr<TBaseFrame> frame(CreateFrame(vtSpeedDials, host));
        auto* spd = static_cast<TSpeedDialFrame*>(frame.get());
        frame->setParent(&host);
        frame->resize(host.size());
        frame->show();
        EditOpen(spd->Grid(), spd->Proxy()->index(4, 2), "0P5551234#x");
        ok = Save(&host, folder, "views-speed-dials-editing.png") && ok;
    }
    {
        std::unique_ptr<TBaseFrame> frame(CreateFrame(vtFlexButtons, host));
        auto* keys = static_cast<TFlexBtnsFrame*>(frame.get());
        frame->setParent(&host);
        frame->resize(host.size());
        frame->show();
        ok = Save(&host, folder, "views-keys.png") && ok;
        // An invalid parameter: the cell is tinted.
        QAbstractItemModel* model = keys->FunctionsGrid()->model();
        model->setData(model->index(2, 1), "Call park", Qt::EditRole);
        model->setData(model->index(2, 2), "abc", Qt::EditRole);
        keys->FunctionsGrid()->setCurrentIndex(model->index(5, 0));
        ok = Save(&host, folder, "views-keys-invalid.png") && ok;
        // The function chosen from its list.
        keys->FunctionsGrid()->setCurrentIndex(model->index(6, 1));
        keys->FunctionsGrid()->edit(model->index(6, 1));
        QTest::qWait(200);
        ok = Save(&host, folder, "views-keys-function-list.png", true) && ok;
        if (auto* combo = keys->FunctionsGrid()->findChild<QComboBox*>()) combo->hidePopup();
        keys->FunctionsGrid()->setFocus();
        QTest::qWait(50);
        // A label being typed: the editor stops at the 15 bytes of the field.
        EditOpen(keys->FunctionsGrid(), model->index(0, 5), "Reception front desk");
        ok = Save(&host, folder, "views-keys-editing.png") && ok;
        keys->FunctionsGrid()->setFocus();
        // The copy page, "To" with a list.
        auto* pages = keys->findChild<QTabWidget*>("PageControl1");
        pages->setCurrentIndex(1);
        auto* copyPages = keys->findChild<QTabWidget*>("PageControl2");
        ok = Save(&host, folder, "views-keys-copy-from.png") && ok;
        copyPages->setCurrentIndex(1);
        keys->findChild<QPlainTextEdit*>("Memo1")->setPlainText("101, 105\n7001");
        ok = Save(&host, folder, "views-keys-copy-to.png") && ok;
    }
    {
        // A fresh view: the label column (read-only where the model keeps no
        // labels) and a DSS key to a number no extension has.
        std::unique_ptr<TBaseFrame> frame(CreateFrame(vtFlexButtons, host));
        auto* keys = static_cast<TFlexBtnsFrame*>(frame.get());
        frame->setParent(&host);
        frame->resize(host.size());
        frame->show();
        QTableView* grid = keys->FunctionsGrid();
        QAbstractItemModel* model = grid->model();
        int row = 0;
        while (row + 1 < model->rowCount() && !(model->flags(model->index(row, 1)) & Qt::ItemIsEditable)) ++row;
        // 999: no numbering plan entry dials it (the key cannot store it);
        // below it, a number of the extensions' range that no extension has.
        const std::vector<std::string> numbers = ExtensionNumbers(registry);
        std::string free;
        for (const std::string& ext : numbers)
            for (int tail = 99; tail >= 0 && free.empty() && ext.size() > 2; --tail) {
                const std::string candidate = ext.substr(0, ext.size() - 2) + (tail < 10 ? "0" : "") + std::to_string(tail);
                ByteString ref;
                if (!std::binary_search(numbers.begin(), numbers.end(), candidate) &&
                    EncodeNumberDirect(candidate, *registry.FlexNumber, ref))
                    free = candidate;
            }
        model->setData(model->index(row, 1), "DSS", Qt::EditRole);
        model->setData(model->index(row, 2), "999", Qt::EditRole);
        model->setData(model->index(row + 1, 1), "DSS", Qt::EditRole);
        model->setData(model->index(row + 1, 2), QString::fromStdString(free), Qt::EditRole);
        grid->setCurrentIndex(model->index(row, 0));
        ShowTip(grid, model->index(row, 5));
        ok = Save(&host, folder, "views-keys-label-column.png", true) && ok;
        QToolTip::hideText();
        ShowTip(grid, model->index(row, 2));
        ok = Save(&host, folder, "views-keys-number-unstorable.png", true) && ok;
        QToolTip::hideText();
        ShowTip(grid, model->index(row + 1, 2));
        ok = Save(&host, folder, "views-keys-dss-nowhere.png", true) && ok;
        QToolTip::hideText();
    }
    comm.Disconnect();
    return ok ? 0 : 1;
}
