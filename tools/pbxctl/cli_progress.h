#pragma once
// The command line's progress display: one line per step as the progress
// window shows it ("Extensions. Ok"); on a terminal a live bar follows the
// transfer under way, otherwise only finished lines are printed.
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

private:
    void ClearBar();

    std::FILE* Out;
    bool Quiet;
    bool Live;          // a terminal: draw the bar
    bool BarShown = false;
    std::string Current;  // text of the line under way
    int LastPercent = -1;
    std::string TimeLeft;
    int Position = 0, Maximum = 0;
};

}  // namespace pbxctl
