/*
 * Shows a TProgressTracker's lines, bar and buttons in a small fixed-size dialog. Step calls go to
 * the tracker, which works out the text and calls back the TProgressDisplay methods here to draw
 * it. Cancellable, Over and Closed decide which button shows and whether the window may go: until
 * WaitForClose sets Over, Escape and the close box only ask the operation to stop. An owner
 * therefore calls WaitForClose when the work ends, even after a success.
 */
#include "views/qt/Info_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace pbx {
namespace {
constexpr int ClientWidth = 257;
constexpr int ClientHeight = 250;
// The button row starts at y 48 and is 25 high, so it fits only the taller panel: the window is
// 202 + 48 = 250 high without a button and 202 + 82 = 284 with one.
constexpr int PanelHeightHidden = 48;
constexpr int PanelHeightShown = 82;
// The list keeps its height; the window grows and shrinks with the panel.
constexpr int ListHeight = ClientHeight - PanelHeightHidden;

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
    ListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListView->setWordWrap(true);
    ListView->setGeometry(0, 0, ClientWidth, ListHeight);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    ProgressBar = new QProgressBar(Panel1);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(8, 14, 240, 20);
    ProgressBar->setTextVisible(false);
    CloseBtn = new QPushButton("Close", Panel1);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setGeometry(91, 48, 75, 25);
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        // Before the operation is over the window stays until it is: the click
        // is remembered, and the window goes as soon as the operation ends.
        if (!Over) {
            Closed = true;
            return;
        }
        close();
    });
    CancelBtn = new QPushButton("Cancel", Panel1);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(91, 48, 75, 25);
    CancelBtn->setVisible(false);
    connect(CancelBtn, &QPushButton::clicked, this, &TInfoProgress::RequestCancel);
    // Created after the widgets, because the tracker's constructor already calls back into
    // CloseButtonShown and so PlaceButtons, which moves the panel and both buttons. Track is still
    // null during that call.
    Track = std::make_unique<TProgressTracker>(comm, this);
    ShowCloseButton(false);
}

// The tracker lets go of the transfer hooks while the widgets it draws on still exist.
TInfoProgress::~TInfoProgress() { Track.reset(); }

void TInfoProgress::AddStep(const std::string& caption, int expected, int image) {
    Track->AddStep(caption, expected, image);
}

void TInfoProgress::FinishStep(bool success) { Track->FinishStep(success); }

void TInfoProgress::ShowCloseButton(bool show) { Track->ShowCloseButton(show); }

// Without this call RequestCancel does nothing, so Escape and the close box have no effect while
// the operation runs.
void TInfoProgress::EnableCancel() {
    Cancellable = true;
    PlaceButtons();
}

void TInfoProgress::RequestCancel() {
    if (Over || !Cancellable || Track->CancelWasRequested()) return;
    Track->RequestCancel();
}

// Reached once at most, since the tracker reports only the first request; the button stays
// disabled from then on.
void TInfoProgress::CancelRequested() {
    CancelBtn->setEnabled(false);
    CancelBtn->setText("Stopping..");
    CancelBtn->setToolTip("The operation stops after the request under way");
}

void TInfoProgress::WaitForClose() {
    // Set before the buttons are placed, so that Cancel disappears, and before the loop, so that
    // the close handlers let the window go.
    Over = true;
    PlaceButtons();
    if (!Track->CloseButtonVisible()) return;
    // Sleeps until an event comes (no busy loop); Close, the close box and
    // Escape set the flag from their handlers.
    while (!Closed) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TInfoProgress::AddNote(const std::string& text) {
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    item->setToolTip(item->text());
    item->setFlags(Qt::ItemIsEnabled);
    ListView->addItem(item);
    ListView->scrollToItem(item);
}

QStringList TInfoProgress::Lines() const {
    QStringList lines;
    for (int i = 0; i < ListView->count(); ++i) lines << ListView->item(i)->text();
    return lines;
}

void TInfoProgress::LineAdded(int index, const std::string& text, int image) {
    auto* item = new QListWidgetItem(StepIcon(image), QString::fromStdString(text));
    ListView->addItem(item);
    // Maps the tracker's index to its item, as notes shift the rows: after two steps and a note,
    // the third step has index 2 but row 3. Slots skipped by the resize stay null and LineChanged
    // passes over them.
    if (index >= static_cast<int>(StepItems.size())) StepItems.resize(index + 1, nullptr);
    StepItems[index] = item;
    ListView->setCurrentItem(item);
    ListView->scrollToItem(item);
}

void TInfoProgress::LineChanged(int index, const std::string& text, int image) {
    if (index < 0 || index >= static_cast<int>(StepItems.size()) || StepItems[index] == nullptr) return;
    StepItems[index]->setText(QString::fromStdString(text));
    StepItems[index]->setIcon(StepIcon(image));
}

void TInfoProgress::ProgressChanged(int position, int maximum) {
    // The maximum goes first: QProgressBar ignores a value outside its range, so a position above
    // the old maximum would be lost.
    ProgressBar->setMaximum(maximum);
    ProgressBar->setValue(position);
}

// The argument is not needed: the tracker updates its own flag before calling, and PlaceButtons
// reads that.
void TInfoProgress::CloseButtonShown(bool) { PlaceButtons(); }

void TInfoProgress::PlaceButtons() {
    // Close once something failed; Cancel in its place while the operation
    // runs and nothing failed yet.
    const bool close = Track != nullptr && Track->CloseButtonVisible();
    const bool cancel = !close && !Over && Cancellable;
    CloseBtn->setVisible(close);
    CancelBtn->setVisible(cancel);
    const int panel = close || cancel ? PanelHeightShown : PanelHeightHidden;
    Panel1->setGeometry(0, ListHeight, ClientWidth, panel);
    setFixedSize(ClientWidth, ListHeight + panel);
}

// Clicks and keys are handled here, in the middle of a transfer; this is how Cancel gets through
// while the caller is busy.
void TInfoProgress::ProcessEvents() { QApplication::processEvents(); }

// QDialog's accept and reject both end here, so this one test also holds back a dialog result that
// comes too early.
void TInfoProgress::done(int result) {
    // The window stays while the operation runs.
    if (!Over) return;
    Closed = true;
    QDialog::done(result);
}

void TInfoProgress::reject() {
    // Escape: asks the operation to stop while it runs; afterwards it closes
    // the window as the Close button does.
    if (!Over) {
        RequestCancel();
        return;
    }
    QDialog::reject();
}

void TInfoProgress::closeEvent(QCloseEvent* event) {
    if (!Over) {
        // An ignored close event keeps the window open.
        event->ignore();
        RequestCancel();
        return;
    }
    Closed = true;
    QDialog::closeEvent(event);
}

void TInfoProgress::TimeLeftChanged(int seconds) {
    const std::string text = TProgressTracker::TimeLeftText(seconds);
    // QProgressBar draws its format as the bar's text: 185 seconds give "3 min 05 s left", and -1
    // gives an empty text, which hides it.
    ProgressBar->setFormat(QString::fromStdString(text));
    ProgressBar->setTextVisible(!text.empty());
}

}  // namespace pbx
