// Cancel against pbxsim over loopback TCP: a read of all tables stops at the
// next request boundary with the tables not reached counted as not read, and
// a write stops after the request in flight, its outcome naming what reached
// the PBX, which a fresh read then confirms. Models 1 (record requests) and
// 5 (whole blocks, which are never cut).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "protocol/CommKXTDA.h"
#include "support/pbxctl_against_sim.h"
#include "support/read_tables.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/pbx_data_base.h"
#include "views/progress_tracker.h"
#include "workbook/kxtda_consts.h"

namespace pbx::test {
namespace {

const std::string kPassword = "2468";

// A display that asks to cancel when a line with the given caption appears.
class CancelAtLine : public TProgressDisplay {
public:
    explicit CancelAtLine(std::string caption) : Caption(std::move(caption)) {}
    TProgressTracker* Tracker = nullptr;
    void LineAdded(int, const std::string& text, int) override {
        if (text == Caption) Tracker->RequestCancel();
    }
    void LineChanged(int, const std::string&, int) override {}
    void ProgressChanged(int, int) override {}
    void CloseButtonShown(bool) override {}
    void CancelRequested() override { ++Told; }
    int Told = 0;

private:
    std::string Caption;
};

struct Connected {
    explicit Connected(TProgrammedSim& sim) : List(Comm, Registry) {
        Comm.PbxModel = sim.Model();
        Comm.IpAddress = "127.0.0.1";
        Comm.IpPort = sim.Port();
        Comm.LoginRetryPause = 0;
        Comm.FailedConnectPause = 0;
        EXPECT_EQ(Comm.Connect(sim.Password(), chLan), crConnected);
    }
    ~Connected() {
        if (Comm.LoggedIn) Comm.Disconnect();
    }
    TKXTDAcomm Comm;
    TTableRegistry Registry;
    TRAlist List;
};

struct ReadCancelCase {
    int Model;
    int CancelAt;  // index of the table whose line asks to cancel
};

void PrintTo(const ReadCancelCase& c, std::ostream* os) { *os << "model " << c.Model << ", table " << c.CancelAt; }

class ReadAllCancel : public ::testing::TestWithParam<ReadCancelCase> {};

TEST_P(ReadAllCancel, StopsBeforeTheTableAndCountsItAndTheRestAsNotRead) {
    const ReadCancelCase c = GetParam();
    TProgrammedSim sim("cancel_read", c.Model, 7, kPassword);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    Connected pbx(sim);
    const std::string caption = pbx.List.Entries()[static_cast<std::size_t>(c.CancelAt)]->Caption;
    {
        CancelAtLine display(caption);
        TProgressTracker tracker(&pbx.Comm, &display);
        display.Tracker = &tracker;

        EXPECT_FALSE(pbx.List.ReadAllFresh(tracker));
        EXPECT_EQ(display.Told, 1);
        EXPECT_TRUE(pbx.Comm.Cancelled());
        EXPECT_FALSE(pbx.Comm.LinkLost());
        ASSERT_EQ(tracker.Lines().size(), static_cast<std::size_t>(c.CancelAt) + 1);
        EXPECT_EQ(tracker.Lines().back().Text,
                  TProgressTracker::FinishedText(caption, false) + " (cancelled by the user)");
        EXPECT_TRUE(tracker.CloseButtonVisible());
    }
    const auto& entries = pbx.List.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TTableReadState& state = pbx.List.ReadStateOf(entries[i]->Table());
        SCOPED_TRACE(entries[i]->Caption);
        if (static_cast<int>(i) < c.CancelAt) {
            EXPECT_EQ(state.State, TReadState::Read);
        } else if (static_cast<int>(i) == c.CancelAt) {
            EXPECT_EQ(state.State, TReadState::Failed);
            EXPECT_TRUE(state.Cancelled);
            EXPECT_EQ(state.Reason, "cancelled by the user");
        } else {
            EXPECT_EQ(state.State, TReadState::NotRead);
            EXPECT_EQ(state.Reason, "the read stopped at " + pbx.List.TableName(entries[static_cast<std::size_t>(c.CancelAt)]->Table()));
        }
    }
    // The PBX was left between requests: the same connection reads on.
    TProgressTracker again(&pbx.Comm, nullptr);
    EXPECT_TRUE(pbx.List.ReadAgain(pbx.List.AllTables(), again));
    for (TPbxBaseData* t : pbx.List.AllTables()) EXPECT_TRUE(pbx.List.IsRead(t));
}

INSTANTIATE_TEST_SUITE_P(Tables, ReadAllCancel,
                         ::testing::Values(ReadCancelCase{1, 0}, ReadCancelCase{1, 2}, ReadCancelCase{1, 6},
                                           ReadCancelCase{5, 1}, ReadCancelCase{5, 4}, ReadCancelCase{5, 6}));

// A cancel inside a table's read of several requests: the request in flight
// ends, the next is not made.
TEST(ReadCancel, StopsBetweenTheRequestsOfOneTable) {
    TProgrammedSim sim("cancel_requests", 1, 7, kPassword);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    Connected pbx(sim);
    TProgressTracker tracker(&pbx.Comm, nullptr);
    // The extensions take two requests on model 1 (records, then classes of service).
    int ends = 0;
    auto inner = pbx.Comm.OnTransferEnd;
    pbx.Comm.OnTransferEnd = [&](TKXTDAcomm& c, bool ok) {
        inner(c, ok);
        if (++ends == 3) tracker.RequestCancel();  // numbering (2 requests), then the extension records
    };
    EXPECT_FALSE(pbx.List.ReadAllFresh(tracker));
    EXPECT_EQ(ends, 4);  // the COS request ended at once, unsent
    const TTableReadState& state = pbx.List.ReadStateOf(pbx.Registry.ExtParameters);
    EXPECT_EQ(state.State, TReadState::Failed);
    EXPECT_TRUE(state.Cancelled);
    EXPECT_TRUE(pbx.List.IsRead(pbx.Registry.FlexNumber));
    EXPECT_EQ(pbx.List.ReadStateOf(pbx.Registry.SpeedDials).State, TReadState::NotRead);
}

// ---- Writes ----

ByteString Changed(ByteString block, int recordSize, int byteInRecord) {
    for (std::size_t at = static_cast<std::size_t>(byteInRecord); at < block.size(); at += static_cast<std::size_t>(recordSize))
        block[at] = static_cast<char>(static_cast<unsigned char>(block[at]) ^ 0x21);
    return block;
}

struct WriteCancelCase {
    const char* Name;
    int Model;
    std::function<TPbxBaseData&(TTableRegistry&)> Table;
    std::vector<int> Blocks;  // the blocks edited (every record of each)
    int CancelAfterEnds;      // transfer ends of the write before the cancel is asked
    int Made;                 // requests made (all acknowledged)
    int NotMade;              // requests planned but not made
};

void PrintTo(const WriteCancelCase& c, std::ostream* os) { *os << c.Name; }

class WriteCancel : public ::testing::TestWithParam<WriteCancelCase> {};

TEST_P(WriteCancel, StopsAfterTheRequestInFlightAndSaysWhatReachedThePbx) {
    const WriteCancelCase& c = GetParam();
    TProgrammedSim sim("cancel_write", c.Model, 11, kPassword);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    std::vector<ByteString> before, edited;
    TWriteResult outcome;
    {
        Connected pbx(sim);
        ASSERT_NO_FATAL_FAILURE(ReadAllSevenTables(pbx.Comm, pbx.List));
        TPbxBaseData& table = c.Table(pbx.Registry);
        before = table.Blocks;
        for (int b : c.Blocks)
            table.Blocks[static_cast<std::size_t>(b)] =
                Changed(table.Blocks[static_cast<std::size_t>(b)], table.BlockRecordSize(b), 3);
        edited = table.Blocks;
        const TWritePlan plan = table.PlanWrite();
        EXPECT_EQ(plan.Requests, c.Made + c.NotMade);
        EXPECT_TRUE(plan.Refusal.empty());

        TProgressTracker tracker(&pbx.Comm, nullptr);
        tracker.BeginOperation(plan.Bytes);
        int ends = 0;
        auto inner = pbx.Comm.OnTransferEnd;
        pbx.Comm.OnTransferEnd = [&](TKXTDAcomm& comm, bool ok) {
            inner(comm, ok);
            if (++ends == c.CancelAfterEnds) tracker.RequestCancel();
        };
        if (c.CancelAfterEnds == 0) {
            // Asked while the first request runs: a whole block is never cut.
            pbx.Comm.OnTransferData = [&tracker, data = pbx.Comm.OnTransferData](TKXTDAcomm& comm, int64_t done,
                                                                                    int64_t total) {
                data(comm, done, total);
                tracker.RequestCancel();
            };
        }
        EXPECT_FALSE(table.WriteToPBX());
        outcome = table.LastWrite;
        EXPECT_TRUE(outcome.Cancelled);
        EXPECT_TRUE(pbx.Comm.Cancelled());
        EXPECT_EQ(pbx.Comm.LastError, "cancelled by the user");
        EXPECT_LT(tracker.OperationDone(), plan.Bytes);
        // What remains is what the next send makes.
        EXPECT_EQ(table.PlanWrite().Requests, c.NotMade);
    }
    ASSERT_EQ(static_cast<int>(outcome.Requests.size()), c.Made);
    for (const TSentRequest& r : outcome.Requests) EXPECT_TRUE(r.Acknowledged);
    ASSERT_EQ(static_cast<int>(outcome.NotMade.size()), c.NotMade);
    EXPECT_GT(outcome.Unsent, 0);
    const std::string text = outcome.Describe("Table");
    // The outcome in words, for the report (--gtest_output=xml:FILE shows it).
    RecordProperty("outcome", text);
    EXPECT_NE(text.find("cancelled by the user; " + std::to_string(outcome.Changed - outcome.Unsent) + " of " +
                        std::to_string(outcome.Changed)),
              std::string::npos)
        << text;

    // A fresh read: what the acknowledged requests carried is the edit, what
    // was not made is as before.
    TPbxTables fresh(c.Model, sim.Port(), kPassword);
    const TPbxBaseData& now = c.Table(fresh.Registry);
    auto records = [](const std::vector<ByteString>& blocks, const TSentRequest& r, int size) {
        const ByteString& block = blocks[static_cast<std::size_t>(r.Block)];
        if (r.Whole) return block;
        return block.substr(static_cast<std::size_t>(r.First) * static_cast<std::size_t>(size),
                            static_cast<std::size_t>(r.Count) * static_cast<std::size_t>(size));
    };
    for (const TSentRequest& r : outcome.Requests) {
        const int size = now.BlockRecordSize(r.Block);
        EXPECT_EQ(records(now.Blocks, r, size), records(edited, r, size)) << "block " << r.Block << " from " << r.First;
    }
    for (const TSentRequest& r : outcome.NotMade) {
        const int size = now.BlockRecordSize(r.Block);
        EXPECT_EQ(records(now.Blocks, r, size), records(before, r, size)) << "block " << r.Block << " from " << r.First;
    }
}

TPbxBaseData& Numbering(TTableRegistry& r) { return *r.FlexNumber; }
TPbxBaseData& DialStrings(TTableRegistry& r) { return *r.DialStrings; }
TPbxBaseData& SpeedDials(TTableRegistry& r) { return *r.SpeedDials; }
TPbxBaseData& Extensions(TTableRegistry& r) { return *r.ExtParameters; }
TPbxBaseData& Keys(TTableRegistry& r) { return *r.FlexButtons; }

INSTANTIATE_TEST_SUITE_P(
    Tables, WriteCancel,
    ::testing::Values(
        // 1000 speed dials go as 962 and 38 records.
        WriteCancelCase{"speed dials, model 1, after the first request", 1, SpeedDials, {0}, 1, 1, 1},
        // Numbering plan records, then feature numbers.
        WriteCancelCase{"numbering, model 1, after the plan", 1, Numbering, {0, 1}, 1, 1, 1},
        // 2000 dial strings go as 1820 and 180.
        WriteCancelCase{"dial strings, model 1, after the first request", 1, DialStrings, {0}, 1, 1, 1},
        // Extension records, then their classes of service.
        WriteCancelCase{"extensions, model 1, after the records", 1, Extensions, {0, 1}, 1, 1, 1},
        // 304 key slots go as 113, 113 and 78.
        WriteCancelCase{"keys, model 1, after two requests", 1, Keys, {0}, 2, 2, 1},
        // The extension records go as one whole block, the classes of service by record.
        WriteCancelCase{"extensions, model 5, inside the whole block", 5, Extensions, {0, 1}, 0, 1, 1},
        WriteCancelCase{"keys, model 5, inside the first whole block", 5, Keys, {0, 1, 2}, 0, 1, 2}),
    [](const ::testing::TestParamInfo<WriteCancelCase>& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The only request of a write is a whole block: a cancel asked inside it
// comes too late to stop anything, and the write says so by succeeding.
TEST(WriteCancelLate, AWholeBlockAlreadyUnderWayIsWrittenWhole) {
    TProgrammedSim sim("cancel_late", 5, 11, kPassword);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ByteString edited;
    {
        Connected pbx(sim);
        ASSERT_NO_FATAL_FAILURE(ReadAllSevenTables(pbx.Comm, pbx.List));
        TSpeedDials& dials = *pbx.Registry.SpeedDials;
        dials.Blocks[0] = Changed(dials.Blocks[0], TSpeedDials::RecSize, 3);
        edited = dials.Blocks[0];
        TProgressTracker tracker(&pbx.Comm, nullptr);
        auto data = pbx.Comm.OnTransferData;
        pbx.Comm.OnTransferData = [&](TKXTDAcomm& comm, int64_t done, int64_t total) {
            data(comm, done, total);
            tracker.RequestCancel();
        };
        EXPECT_TRUE(dials.WriteToPBX());
        EXPECT_FALSE(dials.LastWrite.Cancelled);
        EXPECT_TRUE(tracker.CancelWasRequested());
    }
    TPbxTables fresh(5, sim.Port(), kPassword);
    EXPECT_EQ(fresh.Registry.SpeedDials->Blocks[0], edited);
}

}  // namespace
}  // namespace pbx::test
