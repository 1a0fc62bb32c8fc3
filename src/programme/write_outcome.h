#pragma once
// What a write to the PBX left there, said the same way by the command line
// and the desktop program. A write the PBX acknowledged is stored. A write
// without a valid acknowledgement (silence, a wrong acknowledgement, a dropped
// link) is never taken for "not sent": while the link is open the table is
// read back and each changed record is found holding the new value, the old
// one or neither; when it cannot be read back, what the PBX holds is unknown
// unless no byte of the failed request had gone.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/byte_string.h"
#include "tables/pbx_image.h"

namespace pbx {

class TKXTDAcomm;
class TPbxBaseData;
class TProgressTracker;

// What the PBX holds of one changed record after a write.
enum class THolds { New, Old, Other };

struct TRecordHeld {
    std::string What;  // "extension 101 key 1"
    THolds Holds = THolds::New;
};

enum class TTableState {
    NotSent,    // no byte of a write of it went to the PBX
    Stored,     // acknowledged, or read back holding everything sent
    NotStored,  // the PBX holds what it held (read back, or no data of it went)
    Partly,     // some changed records hold the new values, others not
    Unknown,    // not acknowledged and not read back: nobody knows
};

struct TTableOutcome {
    std::string Table;           // "Flex buttons"
    TTableState State = TTableState::NotSent;
    bool Acknowledged = false;   // the PBX acknowledged the whole write
    bool Refused = false;        // the PBX refused the write in so many words
    bool Cancelled = false;      // stopped by the user before a request began
    bool ReadBack = false;       // what is said of the records was read back
    std::string Why;             // why the write did not go through
    std::vector<TRecordHeld> Records;  // changed records not known to be stored by acknowledgement
};

// A transfer stopped before it began because the user asked to stop.
class ECancelled : public std::runtime_error {
public:
    ECancelled() : std::runtime_error("stopped by the user") {}
};

// While it lives, every transfer of the object asks `stop` as it begins
// (before its first byte) and ends with ECancelled on a yes. A transfer in
// flight is never broken off. It wraps the object's start event; create it
// after a progress tracker that follows the same object and end it before.
class TStopAtRequests {
public:
    TStopAtRequests(TKXTDAcomm& comm, std::function<bool()> stop);
    ~TStopAtRequests();
    TStopAtRequests(const TStopAtRequests&) = delete;
    TStopAtRequests& operator=(const TStopAtRequests&) = delete;

    // While one lives, the question is not asked: the read that tells what a
    // stopped write left on the PBX still runs.
    class TPause {
    public:
        TPause();
        ~TPause();
        TPause(const TPause&) = delete;
        TPause& operator=(const TPause&) = delete;
    };

private:
    TKXTDAcomm& Comm;
    std::function<void(TKXTDAcomm&, const ByteString&, int)> Previous;
};

// Writes the table (only what differs from the PBX's image) and says what the
// PBX holds afterwards. `heldBefore`, when given, is the table's blocks as the
// PBX held them (it lets the keys be named key by key; else the image's
// record hashes tell old from new). With a tracker, the read-back is a step of
// its own. ECancelled from a TStopAtRequests ends the write between requests
// and is reported as Cancelled, not raised.
TTableOutcome WriteTable(TPbxBaseData& table, const std::string& name,
                         const std::vector<ByteString>& heldBefore = {}, TProgressTracker* tracker = nullptr);

// Reads the table back after a write that was not acknowledged and fills in
// the outcome from what the PBX holds (`imageBefore`: the table's PbxImage
// before the write). False when the read failed (the outcome is unchanged).
bool ReadBackAfterWrite(TPbxBaseData& table, TTableOutcome& outcome, const std::vector<TPbxImage>& imageBefore,
                        const std::vector<ByteString>& heldBefore, TProgressTracker* tracker);

// One paragraph for the user, e.g. "Flex buttons: the PBX did not acknowledge
// the write (no reply within 8000 ms); read back, it holds the new extension
// 101 key 1." `howToCheck` ends the text of an unknown state ("check with
// 'pbxctl diff FILE pbx' before you rely on it").
std::string OutcomeText(const TTableOutcome& outcome, const std::string& howToCheck);

// What went wrong with a write, as OutcomeText says it ("the PBX did not
// acknowledge the write (no reply within 8000 ms)").
std::string WriteTrouble(const TTableOutcome& outcome);

// "extension 101 key 1", "speed dial 4 and speed dial 5", "a, b, c, d, e and 7 more".
std::string NamedList(const std::vector<std::string>& names);

// Over several tables: every change stored, nothing stored, some of it, or unknown.
enum class TSendState { AllStored, NothingStored, Partly, Unknown };
TSendState OverallState(const std::vector<TTableOutcome>& outcomes);

}  // namespace pbx
