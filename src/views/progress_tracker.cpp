#include "views/progress_tracker.h"

#include "protocol/CommKXTDA.h"

namespace pbx {

TProgressTracker::TProgressTracker(TKXTDAcomm* comm, TProgressDisplay* display) : Comm(comm), Display(display) {
    if (Comm != nullptr) {
        Comm->OnTransferStart = [this](TKXTDAcomm&, const ByteString& command, int total) {
            TransferStart(command, total);
        };
        Comm->OnTransferProgress = [this](TKXTDAcomm&, int done) { TransferProgress(done); };
        Comm->OnTransferEnd = [this](TKXTDAcomm&, bool success) { TransferEnd(success); };
    }
    ShowCloseButton(false);
}

TProgressTracker::~TProgressTracker() {
    if (Comm != nullptr) {
        Comm->OnTransferStart = nullptr;
        Comm->OnTransferProgress = nullptr;
        Comm->OnTransferEnd = nullptr;
    }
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
    if (Items.empty()) return;
    TLine& line = Items.back();
    // Rewritten from the caption, so a later failure replaces "Ok" instead of adding to it.
    line.Text = FinishedText(line.Caption, success);
    line.Image = success ? piDone : piFailed;
    if (!success && FailedCaption.empty()) FailedCaption = line.Caption;
    if (Display != nullptr) Display->LineChanged(static_cast<int>(Items.size()) - 1, line.Text, line.Image);
}

void TProgressTracker::ShowCloseButton(bool show) {
    CloseVisible = show;
    if (Display != nullptr) Display->CloseButtonShown(show);
}

void TProgressTracker::TransferStart(const std::string&, int total) {
    BarPosition = 0;
    BarMaximum = total;
    Started = Now();
    SetTimeLeft(-1);
    if (Display != nullptr) Display->ProgressChanged(BarPosition, BarMaximum);
}

void TProgressTracker::TransferProgress(int done) {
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
    SetTimeLeft(-1);
    --PendingCount;
    // A failed line stays failed: a later success of the same step leaves it.
    const bool lineFailed = !Items.empty() && Items.back().Image == piFailed;
    if ((PendingCount == 0 && !lineFailed) || !success) FinishStep(success);
    if (!success) ShowCloseButton(true);
}

}  // namespace pbx
