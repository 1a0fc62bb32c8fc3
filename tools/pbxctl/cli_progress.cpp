/*
 * Turns the tracker's callbacks into terminal text: LineAdded begins a step, ProgressChanged
 * redraws its bar and LineChanged updates or ends it. Finished lines go through PrintLine, which
 * wipes the bar first because both share one stream. A done line waits in HeldText until Flush
 * prints it, from LineAdded, the destructor or a caller. The failed step's caption is kept in a
 * file-wide string, so it outlives the display that saw it.
 */
#include "cli_progress.h"

#include <unistd.h>

#include "interrupt.h"

namespace pbxctl {

CliProgress::CliProgress(std::FILE* out, bool quiet)
    : Out(out), Quiet(quiet), Live(!quiet && ::isatty(::fileno(out)) == 1) {}

namespace {
std::string gLastFailedStep;
}  // namespace

const std::string& CliProgress::LastFailedStep() { return gLastFailedStep; }

CliProgress::~CliProgress() {
    Flush();
    ClearBar();
}

void CliProgress::PrintLine(const std::string& text) {
    ClearBar();
    std::fprintf(Out, "%s\n", text.c_str());
    std::fflush(Out);
}

void CliProgress::Flush() {
    if (HeldIndex < 0) return;
    HeldIndex = -1;
    PrintLine(HeldText);
}

void CliProgress::ClearBar() {
    if (!BarShown) return;
    std::fputs("\r\033[K", Out);
    std::fflush(Out);
    BarShown = false;
}

void CliProgress::LineAdded(int, const std::string& text, int image) {
    NoteProgressLine(text, pbx::piBusy);
    if (image != pbx::piBusy) NoteProgressLine(text, image);
    Flush();
    Current = text;
    LastPercent = -1;
    TimeLeft.clear();
    if (Quiet) return;
    if (image != pbx::piBusy) {  // a line added already finished
        PrintLine(text);
    } else if (Live) {
        // A whole operation goes on where it stands; a single transfer starts at 0.
        const bool whole = Maximum == pbx::TProgressTracker::OperationScale;
        ProgressChanged(whole ? Position : 0, whole ? Maximum : 0);
    }
}

void CliProgress::LineChanged(int index, const std::string& text, int image) {
    NoteProgressLine(text, image);
    // Recorded ahead of the Quiet check, so silent reads count too. "Send Dial strings. Failed!"
    // is kept as "Send Dial strings"; without that ending rfind gives npos and the whole text
    // stays.
    if (image == pbx::piFailed) gLastFailedStep = text.substr(0, text.rfind(". Failed!"));
    if (Quiet) return;
    if (image == pbx::piBusy) {  // the line under way says more (a repeated request): the bar shows it
        Current = text;
        if (Live && BarShown) {
            // The text changed but the percentage did not: without this reset ProgressChanged
            // would return before drawing.
            LastPercent = -1;
            ProgressChanged(Position, Maximum);
        }
        return;
    }
    if (image == pbx::piDone) {
        HeldIndex = index;
        HeldText = text;
        return;
    }
    if (HeldIndex == index) HeldIndex = -1;  // the held "Ok" was premature
    PrintLine(text);
}

void CliProgress::TimeLeftChanged(int seconds) {
    TimeLeft = pbx::TProgressTracker::TimeLeftText(seconds);
    if (!Live || !BarShown) return;
    LastPercent = -1;  // redraw with the new estimate
    ProgressChanged(Position, Maximum);
}

void CliProgress::ProgressChanged(int position, int maximum) {
    Position = position;
    Maximum = maximum;
    if (!Live) return;
    // A maximum of 0 shows as 0 percent instead of dividing by zero, and 100LL keeps the product
    // out of int overflow. At 45 of 60, percent is 75 and the bar gets 22 marks and 8 spaces.
    int percent = maximum > 0 ? static_cast<int>(100LL * position / maximum) : 0;
    if (percent > 100) percent = 100;
    if (percent == LastPercent && BarShown) return;
    LastPercent = percent;
    const int width = 30;
    std::string bar(static_cast<std::size_t>(width * percent / 100), '#');
    bar.resize(width, ' ');
    std::fprintf(Out, "\r\033[K%-20s [%s] %3d%% %s", Current.c_str(), bar.c_str(), percent, TimeLeft.c_str());
    std::fflush(Out);
    BarShown = true;
}

}  // namespace pbxctl
