#pragma once
// "Send to PBX" as every view runs it: the PBX operation marked on the host
// (so nothing can free the link meanwhile), a progress window with one step,
// the write, and on failure the step marked failed with the Close button the
// user presses. Errors raised by the write count as a failed write.
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace pbx {

class TViewHost;
class TPbxBaseData;
class TProgressTracker;
struct TImportReport;
struct TRecordsStored;
struct TTableOutcome;
class TDoubleStringList;
class TRowsEditor;

// Returns whether the write succeeded; `failure` receives the text of an
// error raised by the write (empty otherwise). The write is given the
// progress tracker: it gives the operation its size (BeginOperation with the
// bytes its tables' PlanWrite will send) so the bar and the time left cover
// the whole send. The window's Cancel stops it after the request in flight.
bool RunPbxWrite(TViewHost& host, std::string_view caption, int expected,
                 const std::function<bool(TProgressTracker& progress)>& write, std::string* failure = nullptr);

// "Send to PBX" of one table (RunPbxWrite; the operation is the bytes its
// write will move), saying what a write the PBX did
// not acknowledge left there, in the words pbxctl uses: the table is read
// back while the link answers. True when the PBX holds everything sent (when
// only the read-back showed it, the user is told so); otherwise `failure`
// receives the text for the user.
// `result`, when given, receives what the write left on the PBX (stored, not
// stored, partly, unknown), for the view's line.
bool RunTableWrite(TViewHost& host, std::string_view caption, int expected, TPbxBaseData& table, const std::string& name,
                   std::string* failure, TTableOutcome* result = nullptr);

// What the desktop program asks the user to do when the PBX's state is unknown.
extern const char* const ViewsHowToCheck;

// Writes a view's rows into its table's working copy record by record
// (StoreRecordByRecord): the records the table refuses stay as the PBX holds
// them and are named afterwards by the view; the others go. When nothing is
// left to send, the working copy is dropped and an error box names the
// refused records ("Nothing was sent."); true when the copy is committed.
bool StoreRowsForSend(TPbxBaseData& table, QWidget* parent, TRecordsStored& stored, TDoubleStringList& work,
                      const TRowsEditor& editor, const std::function<TImportReport()>& save);

// "Extensions: the PBX did not take the data (why).\rYour edits are kept; ...";
// a failure already said as an outcome ("Extensions: not stored: ...") is
// kept as it is, followed by the same advice.
std::string SendFailedText(const std::string& table, const std::string& failure);
// The message of a send that did not end well: after a cancel, which records
// reached the PBX (the table's LastWrite); else SendFailedText.
std::string SendOutcomeText(const TPbxBaseData& table, const std::string& caption, const std::string& failure);

}  // namespace pbx
