// The console handler of interrupt.h (Windows): Ctrl+C, Ctrl+Break and the
// console window closing. The system calls it on a thread of its own.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "interrupt.h"

namespace pbxctl {

namespace {

std::atomic<int> gSignals{0};
std::atomic<int> gWriting{0};

void Say(const char* text) {
    int ignored = ::_write(2, text, static_cast<unsigned>(std::strlen(text)));
    (void)ignored;
}

// The system ends the program soon after a console-close handler returns
// (about 5 s after the close): the handler waits that long for the command to
// stop between two requests as after Ctrl-C, and ends it itself after that.
constexpr DWORD CloseGraceMs = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (gSignals.fetch_add(1) == 0) {
        Say("\npbxctl: stopping after the request in flight (press Ctrl-C again to stop at once)\n");
        if (event != CTRL_CLOSE_EVENT) return TRUE;
        ::Sleep(CloseGraceMs);  // the program normally ends meanwhile
    }
    if (gWriting.load() > 0) {
        Say(InterruptNote());
        std::_Exit(ExitUnknown);
    }
    Say("\npbxctl: stopped at once; nothing was written\n");
    std::_Exit(ExitStopped);
}

}  // namespace

void InstallInterruptHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return gSignals.load() > 0; }

bool WritingNow() { return gWriting.load() > 0; }

WritingToPbx::WritingToPbx() {
    if (gWriting.load() == 0) ClearInterruptNote();
    gWriting.fetch_add(1);
}
WritingToPbx::~WritingToPbx() { gWriting.fetch_sub(1); }

}  // namespace pbxctl
