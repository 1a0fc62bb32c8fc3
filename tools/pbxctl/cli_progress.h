#pragma once
// The command line's progress display: one line per step as the progress
// window shows it ("Extensions. Ok"); on a terminal a live bar follows the
// transfer under way, otherwise only finished lines are printed.
//
// A step of several requests may be reported done before its last request
// has run (and failed): a printed line cannot be taken back, so a step's
// "Ok" line waits until the next step begins, Flush is called or the display
// ends; a failure that comes meanwhile replaces it.
#include <cstdio>
#include <string>

#include "views/progress_tracker.h"

namespace pbxctl {

class CliProgress : public pbx::TProgressDisplay {
public:
    // Quiet: print nothing (commands that read tables only to use them).
    explicit CliProgress(std::FILE* out, bool quiet = false);
    ~CliProgress() override;

    void LineAdded(int index, const std::string& text, int image) override;
    void LineChanged(int index, const std::string& text, int image) override;
    void ProgressChanged(int position, int maximum) override;
    void CloseButtonShown(bool) override {}
    // Long transfers: "12 s left" behind the bar.
    void TimeLeftChanged(int seconds) override;

    // Prints the finished line that is still held back.
    void Flush();
    // The caption of the last step shown as failed in this program run
    // ("Send Dial strings"); empty while none has failed.
    static const std::string& LastFailedStep();

private:
    void ClearBar();
    void PrintLine(const std::string& text);

    std::FILE* Out;
    bool Quiet;
    bool Live;          // a terminal: draw the bar
    bool BarShown = false;
    std::string Current;  // text of the line under way
    int LastPercent = -1;
    int HeldIndex = -1;   // the line whose "Ok" is held back, -1 for none
    std::string HeldText;
    std::string TimeLeft;
    int Position = 0, Maximum = 0;
};

}  // namespace pbxctl
