#pragma once
// TProgressTracker: the toolkit-free core of the progress window. One line
// per step, each marked busy, done or failed; a progress bar that follows the
// transfer under way; a Close button shown once something failed. It follows
// the communication object's three transfer events while it exists and tells
// a display (the desktop window, the command line) what to show.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/Read_all.h"

namespace pbx {

class TKXTDAcomm;

// Images of a progress line.
enum ProgressImage : int { piBusy = 0, piDone = 1, piFailed = 2 };

// What the progress display shows. Every call runs on the caller's thread,
// inside the transfer that caused it.
class TProgressDisplay {
public:
    virtual ~TProgressDisplay() = default;
    // A line appended at `index`; it becomes the current line and is scrolled into view.
    virtual void LineAdded(int index, const std::string& text, int image) = 0;
    // The line at `index` rewritten.
    virtual void LineChanged(int index, const std::string& text, int image) = 0;
    virtual void ProgressChanged(int position, int maximum) = 0;
    // Shown once something failed (the window then grows to show the button).
    virtual void CloseButtonShown(bool shown) = 0;
    // Keeps a GUI alive while the core is busy: pump pending events here.
    virtual void ProcessEvents() {}
    // The expected time left of the transfer under way, in whole seconds;
    // -1 when there is none to show (a short transfer, or none measured yet).
    virtual void TimeLeftChanged(int seconds) { (void)seconds; }
};

class TProgressTracker : public TStepProgress {
public:
    struct TLine {
        std::string Caption;
        std::string Text;
        int Image = piBusy;
    };

    // Attaches to the communication object's events when one is given.
    TProgressTracker(TKXTDAcomm* comm, TProgressDisplay* display);
    // Detaches, so later transfers do not reach a freed tracker.
    ~TProgressTracker() override;
    TProgressTracker(const TProgressTracker&) = delete;
    TProgressTracker& operator=(const TProgressTracker&) = delete;

    void AddStep(const std::string& caption, int expected, int image) override;
    // Rewrites the last line (when there is one) with its result.
    void FinishStep(bool success);
    void ShowCloseButton(bool show);

    // "Extensions.." -> "Extensions. Ok" / "Extensions. Failed!".
    static std::string FinishedText(const std::string& caption, bool success);

    int Pending() const { return PendingCount; }
    bool CloseButtonVisible() const { return CloseVisible; }
    const std::vector<TLine>& Lines() const { return Items; }
    int Position() const { return BarPosition; }
    int Maximum() const { return BarMaximum; }
    // The caption of the first step that failed, empty while none has.
    const std::string& FirstFailure() const { return FailedCaption; }

    // The handlers of the three transfer events.
    void TransferStart(const std::string& command, int total);
    void TransferProgress(int done);
    void TransferEnd(bool success);

    // Time left of the transfer under way: what remains at the rate measured
    // since it started, once it has run long enough for the rate to mean
    // something (TimeLeftAfter); -1 otherwise.
    int SecondsLeft() const { return LeftSeconds; }
    // "12 s left", "3 min 05 s left"; empty for -1.
    static std::string TimeLeftText(int seconds);
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds TimeLeftAfter{2};
    // The clock the rate is measured with (tests set their own).
    std::function<TClock::time_point()> Now = [] { return TClock::now(); };

private:
    TKXTDAcomm* Comm;
    TProgressDisplay* Display;
    int PendingCount = 0;
    bool CloseVisible = false;
    int BarPosition = 0;
    int BarMaximum = 0;
    TClock::time_point Started{};
    int LeftSeconds = -1;
    void SetTimeLeft(int seconds);
    std::string FailedCaption;
    std::vector<TLine> Items;
};

}  // namespace pbx
