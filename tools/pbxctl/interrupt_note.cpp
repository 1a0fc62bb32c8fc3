// The words of a second Ctrl-C while writing (interrupt.h). The signal handler
// may not format text or take a lock, so the text is formatted here whenever
// a progress line changes and published whole: of two buffers the handler
// reads the one last completed.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "interrupt.h"
#include "views/progress_tracker.h"

namespace pbxctl {

namespace {

constexpr std::size_t NoteSize = 1024;
char gNotes[2][NoteSize];
std::atomic<int> gPublished{-1};

// The tables of the write under way (main thread only).
struct TWriteSteps {
    std::string Current;       // the table of the last "Send" line
    bool CurrentDone = false;  // its line said Ok; it counts once the next line begins
    std::vector<std::string> Acknowledged;
};
TWriteSteps gSteps;

const char* const HowToCheck = "check with 'pbxctl diff FILE pbx' against a backup before you rely on it";

std::string ListOrNone(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out.empty() ? "none" : out;
}

void Publish() {
    std::string text = "\npbxctl: stopped at once while writing: ";
    if (gSteps.Current.empty())
        text += "no table was being written";
    else
        text += "what the PBX holds of " + gSteps.Current + " (being written) is unknown";
    text += "; tables the PBX had acknowledged: " + ListOrNone(gSteps.Acknowledged) + "; " + HowToCheck + "\n";
    if (text.size() >= NoteSize) text = text.substr(0, NoteSize - 5) + "...\n";
    const int next = gPublished.load() == 0 ? 1 : 0;
    std::memcpy(gNotes[next], text.c_str(), text.size() + 1);
    gPublished.store(next);
}

// "Send Speed dials.." (under way), "Send Speed dials. Ok" or "... Failed!"
// (finished) -> "Speed dials"; empty for lines of other steps.
std::string TableOfSendLine(const std::string& text) {
    static const std::string send = "Send ";
    if (text.rfind(send, 0) != 0) return {};
    const std::string rest = text.substr(send.size());
    std::size_t end = rest.find("..");
    if (end == std::string::npos) end = rest.find(". Ok");
    if (end == std::string::npos) end = rest.find(". Failed!");
    return rest.substr(0, end);
}

}  // namespace

void NoteProgressLine(const std::string& text, int image) {
    if (image == pbx::piBusy) {
        // A line begins: the step before it is over.
        const std::string table = TableOfSendLine(text);
        const bool newLine = table.empty() || table != gSteps.Current || gSteps.CurrentDone;
        if (!newLine) return;  // the send under way, said again with more words
        if (gSteps.CurrentDone) gSteps.Acknowledged.push_back(gSteps.Current);
        gSteps.Current = table;
        gSteps.CurrentDone = false;
    } else if (!gSteps.Current.empty() && TableOfSendLine(text) == gSteps.Current) {
        gSteps.CurrentDone = image == pbx::piDone;
    }
    Publish();
}

const char* InterruptNote() {
    const int published = gPublished.load();
    if (published < 0) return "\npbxctl: stopped at once while writing: what the PBX holds is unknown; "
                              "check with 'pbxctl diff FILE pbx' against a backup before you rely on it\n";
    return gNotes[published];
}

void ClearInterruptNote() {
    gSteps = TWriteSteps();
    Publish();
}

}  // namespace pbxctl
