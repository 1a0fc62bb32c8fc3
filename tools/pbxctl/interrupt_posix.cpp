// The signal handlers of interrupt.h (POSIX). Only async-signal-safe calls in
// the handler: atomics, write(2) of text formatted beforehand, and _exit(2).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "interrupt.h"

namespace pbxctl {

namespace {

std::atomic<int> gSignals{0};
std::atomic<int> gWriting{0};

void Say(const char* text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void OnSignal(int) {
    if (gSignals.fetch_add(1) == 0) {
        Say("\npbxctl: stopping after the request in flight (press Ctrl-C again to stop at once)\n");
        return;
    }
    if (gWriting.load() > 0) {
        Say(InterruptNote());
        ::_exit(ExitUnknown);
    }
    Say("\npbxctl: stopped at once; nothing was written\n");
    ::_exit(ExitStopped);
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal or ssh session: the same orderly stop as Ctrl-C.
    sigaction(SIGHUP, &action, nullptr);
    // A file size limit makes a write fail (EFBIG), which keeps the old file,
    // instead of ending the program with a half-written temporary file.
    signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() { return gSignals.load() > 0; }

bool WritingNow() { return gWriting.load() > 0; }

WritingToPbx::WritingToPbx() {
    if (gWriting.load() == 0) ClearInterruptNote();
    gWriting.fetch_add(1);
}
WritingToPbx::~WritingToPbx() { gWriting.fetch_sub(1); }

}  // namespace pbxctl
