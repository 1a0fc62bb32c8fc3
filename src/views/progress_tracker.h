#pragma once
// TProgressTracker: the toolkit-free core of the progress window. One line
// per step, each marked busy, done or failed; a progress bar that follows the
// transfer under way; a Close button shown once something failed. It follows
// the communication object's three transfer events while it exists and tells
// a display (the desktop window, the command line) what to show.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
    // The expected time left, in whole seconds: of the whole operation once
    // BeginOperation gave its size, else of the transfer under way; -1 when
    // there is none to show (a short transfer, or none measured yet).
    virtual void TimeLeftChanged(int seconds) { (void)seconds; }
    // The user's cancel was taken (the window may grey its Cancel button and
    // say "Cancelling..."); the operation stops at the next request boundary.
    virtual void CancelRequested() {}
};

class TProgressTracker : public TStepProgress {
public:
    struct TLine {
        std::string Caption;
        std::string Text;
        int Image = piBusy;
        // Requests of this step asked for again because their reply arrived damaged.
        int Repeats = 0;
    };

    // Attaches to the communication object's events when one is given.
    TProgressTracker(TKXTDAcomm* comm, TProgressDisplay* display);
    // Detaches, so later transfers do not reach a freed tracker.
    ~TProgressTracker() override;
    TProgressTracker(const TProgressTracker&) = delete;
    TProgressTracker& operator=(const TProgressTracker&) = delete;

    void AddStep(const std::string& caption, int expected, int image) override;
    // Rewrites the last line (when there is one) with its result. A failed
    // line carries its reason: "Flex buttons. Failed! (no reply within 8000
    // ms)"; without one given, the communication object's LastError (a
    // cancel reads "cancelled by the user").
    void FinishStep(bool success);
    void FinishStep(bool success, const std::string& reason);

    // ---- The whole operation ----
    // One bar and one time left for an operation of several transfers and
    // tables, in record-data bytes (the unit of the transfers' data event):
    // a read of all tables gives the sum of the tables' ExpectedReadBytes, a
    // send the sum of the tables' PlanWrite().Bytes. From then on the bar is
    // done/total of the whole operation and never moves backwards; the time
    // left is what remains at the rate measured since the operation began.
    void BeginOperation(int64_t totalBytes) override;
    // The bar's maximum during an operation: it counts in thousandths.
    static constexpr int OperationScale = 1000;
    // The operation turned out larger (a step planned later): the total grows.
    void AddToOperation(int64_t bytes);
    bool InOperation() const { return OperationTotal > 0; }
    int64_t OperationDone() const;
    int64_t OperationSize() const { return OperationTotal; }

    // ---- Cancel ----
    // The window's Cancel (or Escape) calls this; any thread is fine. The
    // communication object's cancel question answers yes from then on, so
    // the operation stops at the next request boundary.
    void RequestCancel();
    bool CancelWasRequested() const { return CancelFlag.load(); }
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

    // The handlers of the transfer events.
    void TransferStart(const std::string& command, int total);
    void TransferProgress(int done);
    void TransferEnd(bool success);
    void TransferData(int64_t done, int64_t total);
    // A read asked for again after a damaged reply: the line says so
    // ("Speed dials.. (1 request repeated after a damaged reply)"), and
    // keeps saying it when the step ends.
    void TransferRepeated();
    // "1 request repeated after a damaged reply"; empty for none.
    static std::string RepeatsText(int repeats);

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
    // The communication object's hooks before this tracker took them, put
    // back when it ends: a tracker inside another (a job's own inside the
    // window's) hands transfers and Cancel back to the outer one.
    struct THooks;
    std::unique_ptr<THooks> Previous;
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
    // The whole operation.
    int64_t OperationTotal = 0;
    int64_t FinishedBytes = 0;   // bytes of the transfers that ended
    int64_t CurrentBytes = 0;    // bytes of the transfer under way
    int64_t ShownDone = 0;       // the bar's position: never decreases
    TClock::time_point OperationStarted{};
    void ShowOperation();
    std::atomic<bool> CancelFlag{false};
};

}  // namespace pbx
