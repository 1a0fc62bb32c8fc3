#include "views/qt/where_used_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/count_text.h"

namespace pbx {

namespace {
bool HasPlace(const TUsePlace& use) { return use.Kind == TUsePlace::SpeedDial || !use.Extension.empty(); }
}  // namespace

TWhereUsedDialog::TWhereUsedDialog(const QString& number, std::vector<TUsePlace> uses, QWidget* parent)
    : QDialog(parent), Places(std::move(uses)) {
    setObjectName("WhereUsedDlg");
    setWindowTitle("Where used: " + number);
    auto* heading = new QLabel(QString("%1 name %2:")
                                   .arg(QString::fromStdString(CountText(static_cast<long long>(Places.size()), "place",
                                                                         "places")),
                                        number),
                               this);
    if (Places.size() == 1) heading->setText(QString("1 place names %1:").arg(number));
    Uses = new QListWidget(this);
    Uses->setObjectName("WhereUsedList");
    for (const TUsePlace& use : Places) {
        auto* item = new QListWidgetItem(QString::fromStdString(use.Text), Uses);
        if (!HasPlace(use)) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    }
    Uses->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton("&Go to", QDialogButtonBox::AcceptRole);
    go->setObjectName("GoToBtn");
    go->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close)->setObjectName("CloseBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Uses, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(Uses, &QListWidget::currentRowChanged, this,
            [this, go](int row) { go->setEnabled(row >= 0 && HasPlace(Places[static_cast<size_t>(row)])); });
    go->setEnabled(!Places.empty() && HasPlace(Places[0]));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(Uses, 1);
    layout->addWidget(buttons);
    resize(440, 300);
}

const TUsePlace* TWhereUsedDialog::Chosen() const {
    const int row = Uses->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= Places.size() || !HasPlace(Places[static_cast<size_t>(row)])) return nullptr;
    return &Places[static_cast<size_t>(row)];
}

}  // namespace pbx
