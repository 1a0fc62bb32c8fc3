#pragma once
// Ctrl-C and SIGTERM while pbxctl talks to the PBX. The first one asks the
// work to stop between two requests: the request in flight finishes, nothing
// more is sent, the session logs out and the command says per table what
// reached the PBX (or, during reads, exits without writing any file). A
// second one ends the program at once; while tables are being written it says
// that what the PBX holds is unknown.
namespace pbxctl {

// Exit status of a command stopped by the user before it changed anything.
inline constexpr int ExitStopped = 130;

void InstallInterruptHandlers();
// Whether the user asked to stop.
bool StopRequested();

// Marks the span in which tables are written to the PBX.
class WritingToPbx {
public:
    WritingToPbx();
    ~WritingToPbx();
    WritingToPbx(const WritingToPbx&) = delete;
    WritingToPbx& operator=(const WritingToPbx&) = delete;
};

}  // namespace pbxctl
