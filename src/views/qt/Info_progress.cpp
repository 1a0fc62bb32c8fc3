#include "views/qt/Info_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pbx {
namespace {
constexpr int PanelHeightHidden = 48;
constexpr int PanelHeightShown = 82;

QIcon StepIcon(int image) {
    QStyle* style = QApplication::style();
    switch (image) {
        case piDone: return style->standardIcon(QStyle::SP_DialogApplyButton);
        case piFailed: return style->standardIcon(QStyle::SP_MessageBoxCritical);
        default: return style->standardIcon(QStyle::SP_BrowserReload);
    }
}
}  // namespace

TInfoProgress::TInfoProgress(TKXTDAcomm* comm, QWidget* centreOn) : QDialog(centreOn) {
    setObjectName("InfoProgress");
    setWindowTitle("Progress");
    setModal(false);
    ListView = new QListWidget(this);
    ListView->setObjectName("ListView");
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    ProgressBar = new QProgressBar(Panel1);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(8, 14, 240, 20);
    ProgressBar->setTextVisible(false);
    CloseBtn = new QPushButton("Close", Panel1);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setGeometry(91, 48, 75, 25);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ListView, 1);
    layout->addWidget(Panel1);
    Panel1->setFixedHeight(PanelHeightHidden);
    setFixedSize(257, 250);
    Track = std::make_unique<TProgressTracker>(comm, this);
    ShowCloseButton(false);
}

TInfoProgress::~TInfoProgress() { Track.reset(); }

void TInfoProgress::AddStep(const std::string& caption, int expected, int image) {
    Track->AddStep(caption, expected, image);
}

void TInfoProgress::FinishStep(bool success) { Track->FinishStep(success); }

void TInfoProgress::ShowCloseButton(bool show) { Track->ShowCloseButton(show); }

void TInfoProgress::WaitForClose() {
    if (!CloseBtn->isVisible() && !Track->CloseButtonVisible()) return;
    while (!Closed) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

void TInfoProgress::LineAdded(int index, const std::string& text, int image) {
    auto* item = new QListWidgetItem(StepIcon(image), QString::fromStdString(text));
    ListView->insertItem(index, item);
    ListView->setCurrentItem(item);
    ListView->scrollToItem(item);
    ProcessEvents();
}

void TInfoProgress::LineChanged(int index, const std::string& text, int image) {
    if (QListWidgetItem* item = ListView->item(index)) {
        item->setText(QString::fromStdString(text));
        item->setIcon(StepIcon(image));
    }
}

void TInfoProgress::ProgressChanged(int position, int maximum) {
    ProgressBar->setMaximum(maximum);
    ProgressBar->setValue(position);
}

void TInfoProgress::CloseButtonShown(bool shown) {
    const int listHeight = ListView->height();
    CloseBtn->setVisible(shown);
    Panel1->setFixedHeight(shown ? PanelHeightShown : PanelHeightHidden);
    if (isVisible() || listHeight > 0) setFixedSize(width(), listHeight + Panel1->height());
}

void TInfoProgress::ProcessEvents() { QApplication::processEvents(); }

void TInfoProgress::closeEvent(QCloseEvent* event) {
    Closed = true;
    QDialog::closeEvent(event);
}

}  // namespace pbx
