#pragma once
// TInfoProgress: the small window that shows what a PBX operation is doing,
// one line per step, a bar for the transfer under way, and a Close button shown
// once something failed. The line logic lives in the core's TProgressTracker;
// this window only displays it.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/progress_tracker.h"

class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QWidget;

namespace pbx {

class TKXTDAcomm;

class TInfoProgress : public QDialog, public TProgressDisplay {
    Q_OBJECT
public:
    // Attaches to the communication object's transfer events when one is given.
    explicit TInfoProgress(TKXTDAcomm* comm, QWidget* centreOn = nullptr);
    // Detaches from the events, so later transfers do not reach a freed window.
    ~TInfoProgress() override;

    void AddStep(const std::string& caption, int expected, int image = piBusy);
    void FinishStep(bool success);
    void ShowCloseButton(bool show);
    // With the Close button shown: runs the event loop until the user closes
    // the window. Returns at once otherwise. The operation is over from here on.
    void WaitForClose();

    // While the operation runs the window stays: Escape, the close box and
    // Cancel ask the operation to stop at its next request boundary. The
    // Cancel button is shown from here on (operations that can stop).
    void EnableCancel();
    void RequestCancel();
    bool OperationOver() const { return Over; }
    // A line of explanation under the steps, without an image (why a
    // connection failed); not a step, so FinishStep never rewrites it.
    void AddNote(const std::string& text);
    // Every line's text as shown, notes included.
    QStringList Lines() const;
    bool CloseButtonVisible() const { return Track->CloseButtonVisible(); }

    TProgressTracker& Tracker() { return *Track; }

    // TProgressDisplay
    void LineAdded(int index, const std::string& text, int image) override;
    void LineChanged(int index, const std::string& text, int image) override;
    void ProgressChanged(int position, int maximum) override;
    void CloseButtonShown(bool shown) override;
    void ProcessEvents() override;
    // A long transfer shows its expected time left in the bar ("3 min 05 s left").
    void TimeLeftChanged(int seconds) override;
    void CancelRequested() override;

    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QListWidget* ListView;
    QWidget* Panel1;
    QProgressBar* ProgressBar;
    QPushButton* CloseBtn;
    QPushButton* CancelBtn;
    bool Cancellable = false;
    bool Over = false;
    bool Closed = false;
    void PlaceButtons();
    std::vector<QListWidgetItem*> StepItems;  // the tracker's lines; notes are not among them
    std::unique_ptr<TProgressTracker> Track;
};

}  // namespace pbx
