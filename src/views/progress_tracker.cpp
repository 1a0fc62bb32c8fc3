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
    if (Display != nullptr) Display->ProgressChanged(BarPosition, BarMaximum);
}

void TProgressTracker::TransferProgress(int done) {
    BarPosition = done;
    if (Display != nullptr) {
        Display->ProgressChanged(BarPosition, BarMaximum);
        Display->ProcessEvents();
    }
}

void TProgressTracker::TransferEnd(bool success) {
    --PendingCount;
    // A failed line stays failed: a later success of the same step leaves it.
    const bool lineFailed = !Items.empty() && Items.back().Image == piFailed;
    if ((PendingCount == 0 && !lineFailed) || !success) FinishStep(success);
    if (!success) ShowCloseButton(true);
}

}  // namespace pbx
