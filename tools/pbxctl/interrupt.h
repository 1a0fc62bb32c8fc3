#pragma once
// Ctrl-C, SIGHUP and SIGTERM (on Windows Ctrl+C, Ctrl+Break and the console
// closing) while pbxctl talks to the PBX. The first one asks the work to stop
// between two requests: the request in flight finishes, nothing more is sent,
// the session logs out and the command says per table what reached the PBX
// (or, during reads, exits without writing any file). A second one ends the
// program at once; while tables are being written it names the table being
// written, whose state on the PBX is unknown, and the tables the PBX had
// acknowledged.
#include <string>

#include "exit_status.h"

namespace pbxctl {

void InstallInterruptHandlers();
// Whether the user asked to stop.
bool StopRequested();
// Whether tables are being written to the PBX now.
bool WritingNow();

// A line of the progress display added or changed (`image` as the progress
// window's), which tells the table being written: the words of a second
// Ctrl-C follow it. interrupt_note.cpp.
void NoteProgressLine(const std::string& text, int image);
// What a second Ctrl-C says while writing. The handler reads it, so it is
// formatted beforehand, between two requests; never null.
const char* InterruptNote();
// Forgets the tables noted (a new write begins).
void ClearInterruptNote();

// Marks the span in which tables are written to the PBX.
class WritingToPbx {
public:
    WritingToPbx();
    ~WritingToPbx();
    WritingToPbx(const WritingToPbx&) = delete;
    WritingToPbx& operator=(const WritingToPbx&) = delete;
};

}  // namespace pbxctl
