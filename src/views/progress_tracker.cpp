#include "views/progress_tracker.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "protocol/CommKXTDA.h"

namespace pbx {

struct TProgressTracker::THooks {
    TKXTDAcomm::TransferStartEvent Start;
    TKXTDAcomm::TransferProgressEvent Progress;
    TKXTDAcomm::TransferEndEvent End;
    TKXTDAcomm::TransferDataEvent Data;
    TKXTDAcomm::CancelQuestion Cancel;
    TKXTDAcomm::TransferRepeatEvent Repeat;
};

namespace {

// The trackers alive on each communication object, newest last. A tracker
// takes the link's hooks and hands them back when it ends; one that ends
// before a newer one (windows need not close in the order they opened)
// passes what it saved on to the tracker that saved its own hooks.
std::mutex LiveMutex;
std::vector<TProgressTracker*> Live;

}  // namespace

TProgressTracker::TProgressTracker(TKXTDAcomm* comm, TProgressDisplay* display) : Comm(comm), Display(display) {
    if (Comm != nullptr) {
        Previous = std::make_unique<THooks>(THooks{Comm->OnTransferStart, Comm->OnTransferProgress, Comm->OnTransferEnd,
                                                   Comm->OnTransferData, Comm->CancelRequested,
                                                   Comm->OnTransferRepeat});
        Comm->OnTransferStart = [this](TKXTDAcomm&, const ByteString& command, int total) {
            TransferStart(command, total);
        };
        Comm->OnTransferProgress = [this](TKXTDAcomm&, int done) { TransferProgress(done); };
        Comm->OnTransferEnd = [this](TKXTDAcomm&, bool success) { TransferEnd(success); };
        Comm->OnTransferData = [this](TKXTDAcomm&, int64_t done, int64_t total) { TransferData(done, total); };
        Comm->CancelRequested = [this] { return CancelFlag.load(); };
        Comm->OnTransferRepeat = [this](TKXTDAcomm&, const std::string&) { TransferRepeated(); };
        const std::lock_guard<std::mutex> lock(LiveMutex);
        Live.push_back(this);
    }
    ShowCloseButton(false);
}

TProgressTracker::~TProgressTracker() {
    if (Comm == nullptr) return;
    const std::lock_guard<std::mutex> lock(LiveMutex);
    const auto self = std::find(Live.begin(), Live.end(), this);
    // The next tracker on the same link saved this one's hooks.
    const auto next = std::find_if(self + 1, Live.end(), [this](const TProgressTracker* t) { return t->Comm == Comm; });
    if (next != Live.end()) {
        (*next)->Previous = std::move(Previous);
    } else {
        Comm->OnTransferStart = std::move(Previous->Start);
        Comm->OnTransferProgress = std::move(Previous->Progress);
        Comm->OnTransferEnd = std::move(Previous->End);
        Comm->OnTransferData = std::move(Previous->Data);
        Comm->CancelRequested = std::move(Previous->Cancel);
        Comm->OnTransferRepeat = std::move(Previous->Repeat);
    }
    Live.erase(self);
}

void TProgressTracker::AddStep(const std::string& caption, int expected, int image) {
    PendingCount = expected;
    Items.push_back({caption, caption, image});
    if (Display != nullptr) {
        Display->LineAdded(static_cast<int>(Items.size()) - 1, caption, image);
        Display->ProcessEvents();
    }
}

std::string TProgressTracker::FinishedText(const std::string& caption, bool success) {
    std::string text = caption;
    size_t dots = text.find("..");
    if (dots != std::string::npos) text.erase(dots, 2);
    return text + ". " + (success ? "Ok" : "Failed!");
}

void TProgressTracker::FinishStep(bool success) {
    FinishStep(success, success || Comm == nullptr ? std::string() : Comm->LastError);
}

void TProgressTracker::FinishStep(bool success, const std::string& reason) {
    if (Items.empty()) return;
    TLine& line = Items.back();
    // Rewritten from the caption, so a later failure replaces "Ok" instead of adding to it.
    line.Text = FinishedText(line.Caption, success);
    std::string said = success ? std::string() : reason;
    const std::string repeats = RepeatsText(line.Repeats);
    if (!repeats.empty()) said += (said.empty() ? "" : "; ") + repeats;
    if (!said.empty()) line.Text += " (" + said + ")";
    line.Image = success ? piDone : piFailed;
    if (!success && FailedCaption.empty()) FailedCaption = line.Caption;
    // A failed or stopped step leaves no time to wait for.
    if (!success) SetTimeLeft(-1);
    if (Display != nullptr) Display->LineChanged(static_cast<int>(Items.size()) - 1, line.Text, line.Image);
}

void TProgressTracker::ShowCloseButton(bool show) {
    CloseVisible = show;
    // Close is shown once the operation failed or stopped: no time is left to wait.
    if (show) SetTimeLeft(-1);
    if (Display != nullptr) Display->CloseButtonShown(show);
}

void TProgressTracker::TransferStart(const std::string&, int total) {
    CurrentBytes = 0;
    if (InOperation()) return;  // the bar follows the whole operation
    BarPosition = 0;
    BarMaximum = total;
    Started = Now();
    SetTimeLeft(-1);
    if (Display != nullptr) Display->ProgressChanged(BarPosition, BarMaximum);
}

void TProgressTracker::TransferProgress(int done) {
    if (InOperation()) {
        if (Display != nullptr) Display->ProcessEvents();
        return;
    }
    BarPosition = done;
    // What is left at the rate so far: the units (bytes, frames or blocks)
    // cancel out, so every kind of transfer is estimated the same way.
    const auto elapsed = Now() - Started;
    if (elapsed >= TimeLeftAfter && done > 0 && BarMaximum > done) {
        const double perUnit = std::chrono::duration<double>(elapsed).count() / done;
        SetTimeLeft(static_cast<int>(perUnit * (BarMaximum - done) + 0.5));
    } else if (done >= BarMaximum) {
        SetTimeLeft(-1);
    }
    if (Display != nullptr) {
        Display->ProgressChanged(BarPosition, BarMaximum);
        Display->ProcessEvents();
    }
}

void TProgressTracker::SetTimeLeft(int seconds) {
    if (seconds == LeftSeconds) return;
    LeftSeconds = seconds;
    if (Display != nullptr) Display->TimeLeftChanged(seconds);
}

std::string TProgressTracker::TimeLeftText(int seconds) {
    if (seconds < 0) return {};
    if (seconds < 60) return std::to_string(seconds) + " s left";
    const int s = seconds % 60;
    return std::to_string(seconds / 60) + " min " + (s < 10 ? "0" : "") + std::to_string(s) + " s left";
}

void TProgressTracker::TransferEnd(bool success) {
    FinishedBytes += CurrentBytes;
    CurrentBytes = 0;
    if (!InOperation() || !success) SetTimeLeft(-1);
    --PendingCount;
    // A failed line stays failed: a later success of the same step leaves it.
    const bool lineFailed = !Items.empty() && Items.back().Image == piFailed;
    if ((PendingCount == 0 && !lineFailed) || !success) FinishStep(success);
    if (!success) ShowCloseButton(true);
}

void TProgressTracker::BeginOperation(int64_t totalBytes) {
    OperationTotal = std::max<int64_t>(totalBytes, 1);
    FinishedBytes = 0;
    CurrentBytes = 0;
    ShownDone = 0;
    BarPosition = 0;
    BarMaximum = OperationScale;
    OperationStarted = Now();
    SetTimeLeft(-1);
    ShowOperation();
}

void TProgressTracker::AddToOperation(int64_t bytes) {
    if (!InOperation() || bytes <= 0) return;
    OperationTotal += bytes;
    ShowOperation();
}

int64_t TProgressTracker::OperationDone() const { return FinishedBytes + CurrentBytes; }

void TProgressTracker::TransferData(int64_t done, int64_t) {
    CurrentBytes = std::max<int64_t>(0, done);
    if (InOperation()) ShowOperation();
}

void TProgressTracker::ShowOperation() {
    const int64_t done = OperationDone();
    // More than planned (a PBX with more records than its model has): the total grows with it.
    if (done > OperationTotal) OperationTotal = done;
    ShownDone = std::max(ShownDone, done);
    // Never backwards: a grown total holds the bar until the work catches up.
    BarPosition = std::max(BarPosition, static_cast<int>(ShownDone * OperationScale / OperationTotal));
    BarMaximum = OperationScale;
    const auto elapsed = Now() - OperationStarted;
    if (elapsed >= TimeLeftAfter && done > 0 && OperationTotal > done) {
        const double perByte = std::chrono::duration<double>(elapsed).count() / static_cast<double>(done);
        int seconds = static_cast<int>(perByte * static_cast<double>(OperationTotal - done) + 0.5);
        // The figure counts down: a small rise is the rate's jitter (a slow
        // reply, the next table's first request) and is not shown; a real
        // slowdown (more than 10 % and 3 s) is.
        if (LeftSeconds >= 0 && seconds > LeftSeconds && seconds - LeftSeconds <= std::max(3, LeftSeconds / 10))
            seconds = LeftSeconds;
        SetTimeLeft(seconds);
    } else if (done >= OperationTotal) {
        SetTimeLeft(-1);
    }
    if (Display != nullptr) {
        Display->ProgressChanged(BarPosition, BarMaximum);
        Display->ProcessEvents();
    }
}

std::string TProgressTracker::RepeatsText(int repeats) {
    if (repeats <= 0) return {};
    return std::to_string(repeats) + (repeats == 1 ? " request" : " requests") + " repeated after a damaged reply";
}

void TProgressTracker::TransferRepeated() {
    if (Items.empty()) return;
    TLine& line = Items.back();
    ++line.Repeats;
    // A failed line keeps its reason; the count shows when the step ends.
    if (line.Image == piFailed) return;
    const std::string base = line.Image == piBusy ? line.Caption : FinishedText(line.Caption, true);
    line.Text = base + " (" + RepeatsText(line.Repeats) + ")";
    if (Display != nullptr) {
        Display->LineChanged(static_cast<int>(Items.size()) - 1, line.Text, line.Image);
        Display->ProcessEvents();
    }
}

void TProgressTracker::RequestCancel() {
    if (CancelFlag.exchange(true)) return;
    if (Display != nullptr) Display->CancelRequested();
}

}  // namespace pbx
