#include "programme/live_programme.h"

#include "programme/model_check.h"
#include "programme/programme_tables.h"
#include "programme/write_outcome.h"
#include "protocol/CommKXTDA.h"
#include "views/progress_tracker.h"

namespace pbx {

namespace {

std::string Sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

TLiveProgramme::TLiveProgramme(TKXTDAcomm& comm) : Comm(comm), List(comm, Registry) {}

bool TLiveProgramme::Read(const TJobHooks& hooks) {
    Failed.clear();
    Misfit.clear();
    StoppedByUser = false;
    // A failure of an earlier exchange says nothing about this read.
    Comm.LastError.clear();
    bool ok = false;
    {
        TQuietDisplay quiet;
        TProgressTracker tracker(&Comm, hooks.Display != nullptr ? hooks.Display : &quiet);
        const TStopAtRequests stop(Comm, hooks.StopRequested);
        try {
            ok = List.ReadAll(tracker);
        } catch (const ECancelled&) {
            ok = false;
        }
        // A whole-block read stopped inside its conversation ends as a failed read.
        StoppedByUser = !ok && hooks.StopRequested && hooks.StopRequested();
        if (!ok && !tracker.Lines().empty()) {
            const auto& last = tracker.Lines().back();
            if (last.Image == piBusy) tracker.FinishStep(false);
            Failed = last.Caption.substr(0, last.Caption.find(".."));
        }
    }
    // Once, for every command and view that reads: a PBX of another model
    // must not be taken for the model named.
    if (!StoppedByUser) Misfit = ModelMisfit(Comm, Registry, ok ? std::string() : Failed);
    return ok && Misfit.empty();
}

TProgrammeFile TLiveProgramme::Capture() const { return CaptureProgramme(Comm, Registry); }

std::string ReadNotDoneText(const TLiveProgramme& live, const std::string& nothing) {
    if (live.WrongModel()) return WrongModelText(live.Comm.PbxModel) + " " + Sentence(nothing) + ".";
    if (live.Stopped()) return "Stopped by the user: " + nothing + ".";
    return "Reading the PBX failed" + (live.FailedTable().empty() ? std::string() : " at " + live.FailedTable()) + ": " +
           nothing + ".";
}

}  // namespace pbx
