#pragma once
// The programme of the PBX the communication object is logged in to: the
// seven tables read in read-all order, with progress and a stop question, and
// what a backup keeps of them.
#include <functional>
#include <string>

#include "app/Read_all.h"
#include "programme/programme_file.h"
#include "tables/table_registry.h"
#include "views/progress_tracker.h"

namespace pbx {

class TKXTDAcomm;

// What a job over the PBX is given by the program that runs it (the command
// line, the desktop program): where progress lines go (none: quiet) and the
// question, asked before each request, whether the user asked to stop.
struct TJobHooks {
    TProgressDisplay* Display = nullptr;
    std::function<bool()> StopRequested;
};

// A progress display that shows nothing: the jobs' display when none is given.
class TQuietDisplay : public TProgressDisplay {
public:
    void LineAdded(int, const std::string&, int) override {}
    void LineChanged(int, const std::string&, int) override {}
    void ProgressChanged(int, int) override {}
    void CloseButtonShown(bool) override {}
};

class TLiveProgramme {
public:
    // Creates the seven tables for the object (nothing is read yet).
    explicit TLiveProgramme(TKXTDAcomm& comm);
    TLiveProgramme(const TLiveProgramme&) = delete;
    TLiveProgramme& operator=(const TLiveProgramme&) = delete;

    // Reads every table in order, one progress line each, and stops at the
    // first failure or between two requests once the user asked to stop.
    // True only when every table was read whole.
    bool Read(const TJobHooks& hooks);
    // The table whose read failed ("Extensions"), empty when none did.
    const std::string& FailedTable() const { return Failed; }
    // The read ended because the user asked to stop.
    bool Stopped() const { return StoppedByUser; }
    // The PBX does not hold the tables of the model named (model_check.h):
    // the read counts as failed, whatever it read. Misfit says what showed it.
    bool WrongModel() const { return !Misfit.empty(); }
    const std::string& WrongModelMisfit() const { return Misfit; }

    // The programme as read: model, identity replies, now, this program, every block.
    TProgrammeFile Capture() const;

    TTableRegistry Registry;
    TKXTDAcomm& Comm;

private:
    TRAlist List;
    std::string Failed;
    std::string Misfit;
    bool StoppedByUser = false;
};

// The last line of a read that did not end: "Stopped by the user: NOTHING.",
// "Reading the PBX failed at Speed dials: NOTHING." or, for a PBX of another
// model, "the PBX does not hold the tables of ...: is the model right? NOTHING."
std::string ReadNotDoneText(const TLiveProgramme& live, const std::string& nothing);

}  // namespace pbx
