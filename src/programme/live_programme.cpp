#include "programme/live_programme.h"

#include "programme/programme_tables.h"
#include "programme/write_outcome.h"
#include "protocol/CommKXTDA.h"
#include "views/progress_tracker.h"

namespace pbx {

TLiveProgramme::TLiveProgramme(TKXTDAcomm& comm) : Comm(comm), List(comm, Registry) {}

bool TLiveProgramme::Read(const TJobHooks& hooks) {
    TQuietDisplay quiet;
    TProgressTracker tracker(&Comm, hooks.Display != nullptr ? hooks.Display : &quiet);
    Failed.clear();
    StoppedByUser = false;
    bool ok = false;
    {
        const TStopAtRequests stop(Comm, hooks.StopRequested);
        try {
            ok = List.ReadAll(tracker);
        } catch (const ECancelled&) {
            ok = false;
        }
    }
    // A whole-block read stopped inside its conversation ends as a failed read.
    StoppedByUser = !ok && hooks.StopRequested && hooks.StopRequested();
    if (!ok && !tracker.Lines().empty()) {
        const auto& last = tracker.Lines().back();
        if (last.Image == piBusy) tracker.FinishStep(false);
        Failed = last.Caption.substr(0, last.Caption.find(".."));
    }
    return ok;
}

TProgrammeFile TLiveProgramme::Capture() const { return CaptureProgramme(Comm, Registry); }

std::string ReadNotDoneText(const TLiveProgramme& live, const std::string& nothing) {
    if (live.Stopped()) return "Stopped by the user: " + nothing + ".";
    return "Reading the PBX failed" + (live.FailedTable().empty() ? std::string() : " at " + live.FailedTable()) + ": " +
           nothing + ".";
}

}  // namespace pbx
