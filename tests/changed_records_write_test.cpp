// A table sends only the records that differ from what the PBX holds, against
// pbxsim over loopback TCP: the requests the table made (and the ones pbxsim
// logged) for typical edits of every table kind, the programme pbxsim saves
// afterwards, failed requests that must go again, and changes made on the PBX
// between our read and our write.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "protocol/CommKXTDA.h"
#include "simulator/PbxProgramme.h"
#include "support/hex_bytes.h"
#include "support/pbxctl_against_sim.h"
#include "support/sim_process.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_base.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/record_transfers.h"
#include "tables/table_registry.h"
#include "workbook/workbook.h"

namespace pbx::test {
namespace {

const std::string kPassword = "4711";

// One block of a table as it travels on a model.
struct BlockLayout {
    ByteString Id;     // the 4-byte id pbxsim keeps it under
    int RecordSize;
    bool Whole;        // whole-block write
    int PerRequest;    // record-addressed: most records in one request
};

struct TableKind {
    std::string Name;
    const TPbxDataClass* Class;
    int Model;
    std::vector<BlockLayout> Blocks;
};

void PrintTo(const TableKind& kind, std::ostream* os) { *os << kind.Name << " on model " << kind.Model; }

std::string KindName(const ::testing::TestParamInfo<TableKind>& info) {
    return info.param.Name + "_model" + std::to_string(info.param.Model);
}

const std::vector<TableKind>& Kinds() {
    static const std::vector<TableKind> kinds = {
        {"FlexNumber", &TFlexNumber::Class, 1, {{Hex("21 03 02 00"), 8, false, 64}, {Hex("42 01 01 01"), 8, false, 128}}},
        {"ExtParameters", &TMainExtParameters::Class, 1,
         {{Hex("25 0A 02 00"), 80, false, 819}, {Hex("25 0A 01 01"), 16, false, 4095}}},
        {"SpeedDials", &TSpeedDials::Class, 1, {{Hex("42 01 04 00"), 68, false, 962}}},
        {"ICDgroups", &TICDgroups::Class, 1, {{Hex("25 04 01 00"), 52, false, 1260}}},
        {"DialStrings", &TDialStrings::Class, 1, {{Hex("43 0A 00 00"), 36, false, 1820}}},
        {"NDSSkeys", &TNDSSkeyTable::Class, 1, {{Hex("C2 03 02 00"), 48, false, 251}}},
        {"FlexButtons", &TFlexButtons::Class, 1, {{Hex("43 08 01 00"), 576, false, 113}}},
        {"FlexNumber", &TFlexNumber::Class, 5, {{Hex("21 03 02 00"), 8, false, 64}, {Hex("42 01 01 01"), 8, false, 128}}},
        {"ExtParameters", &TMainExtParameters::Class, 5,
         {{Hex("25 0A 02 00"), 80, true, 0}, {Hex("25 0A 01 01"), 16, false, 4095}}},
        {"SpeedDials", &TSpeedDials::Class, 5, {{Hex("42 01 04 00"), 68, true, 0}}},
        {"ICDgroups", &TICDgroups::Class, 5, {{Hex("25 04 01 00"), 52, false, 1260}}},
        {"DialStrings", &TDialStrings::Class, 5, {{Hex("43 0A 00 00"), 36, true, 0}}},
        {"NDSSkeys", &TNDSSkeyTable::Class, 5, {{Hex("C2 03 02 00"), 48, true, 0}}},
        {"FlexButtons", &TFlexButtons::Class, 5,
         {{Hex("43 08 01 00"), 576, true, 0}, {Hex("C4 03 01 01"), 768, true, 0}, {Hex("C4 03 01 00"), 768, true, 0}}},
    };
    return kinds;
}

// A request as the table reports it or pbxsim logs it.
struct Request {
    int Block;
    int First;
    int Count;
    bool Whole;
    bool operator==(const Request&) const = default;
};

void PrintTo(const Request& r, std::ostream* os) {
    *os << "{block " << r.Block << (r.Whole ? " whole" : "") << " first " << r.First << " count " << r.Count << "}";
}

// The edits of one case: per block, the records changed.
struct EditCase {
    const char* Name;
    std::vector<int> (*Records)(int n);
    // The requests expected for one record-addressed block of n records
    // with at most p records per request.
    std::vector<std::pair<int, int>> (*Expected)(int n, int p);
};

std::vector<std::pair<int, int>> EveryRecordRequests(int n, int p) {
    std::vector<std::pair<int, int>> r;
    for (int first = 0; first < n; first += p) r.push_back({first, std::min(p, n - first)});
    return r;
}

const EditCase kCases[] = {
    {"one in the middle", [](int n) { return std::vector<int>{n / 2}; },
     [](int n, int) { return std::vector<std::pair<int, int>>{{n / 2, 1}}; }},
    {"first and last", [](int n) { return std::vector<int>{0, n - 1}; },
     [](int n, int) { return std::vector<std::pair<int, int>>{{0, 1}, {n - 1, 1}}; }},
    {"two far-apart runs",
     [](int n) { return std::vector<int>{n / 4, n / 4 + 1, n / 4 + 2, 3 * n / 4, 3 * n / 4 + 1}; },
     [](int n, int) { return std::vector<std::pair<int, int>>{{n / 4, 3}, {3 * n / 4, 2}}; }},
    {"every record",
     [](int n) {
         std::vector<int> all(static_cast<size_t>(n));
         for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
         return all;
     },
     &EveryRecordRequests},
    {"none", [](int) { return std::vector<int>{}; }, [](int, int) { return std::vector<std::pair<int, int>>{}; }},
};

// A record changed in a way the PBX will store as it is.
void ChangeRecord(ByteString& block, int record, int size) {
    const size_t at = static_cast<size_t>(record) * static_cast<size_t>(size) + static_cast<size_t>(size) / 2;
    block[at] = static_cast<char>(static_cast<unsigned char>(block[at]) ^ 0x5A);
}

// pbxsim on the state file of a TProgrammedSim, logging every event.
class LoggingSim {
public:
    LoggingSim(TProgrammedSim& files, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--model", std::to_string(files.Model()), "--password-file", files.PasswordFile(),
                                      "--state", files.StateFile(), "--verbose"};
        args.insert(args.end(), extra.begin(), extra.end());
        Process = std::make_unique<TSimProcess>(args);
    }
    bool Start() { return Process->Start(); }
    int Stop() { return Process->Stop(); }
    int Port() const { return Process->Port(); }
    std::string Log() const { return Process->Log(); }
    std::string Error() const { return Process->Error(); }

private:
    std::unique_ptr<TSimProcess> Process;
};

// The writes pbxsim logged, as requests of the table's blocks.
std::vector<Request> LoggedWrites(const std::string& log, const std::vector<BlockLayout>& blocks) {
    std::vector<Request> writes;
    static const std::regex record(R"(block write of ([0-9A-F]{8}): (\d+) bytes at offset (\d+))");
    static const std::regex whole(R"(whole-block write of ([0-9A-F]{8}): (\d+) bytes stored)");
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        const bool isWhole = std::regex_search(line, m, whole);
        if (!isWhole && !std::regex_search(line, m, record)) continue;
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (HexId(blocks[b].Id) != m[1].str()) continue;
            const int size = blocks[b].RecordSize;
            if (isWhole)
                writes.push_back({static_cast<int>(b), 0, std::stoi(m[2].str()) / size, true});
            else
                writes.push_back({static_cast<int>(b), std::stoi(m[3].str()) / size, std::stoi(m[2].str()) / size, false});
        }
    }
    return writes;
}

std::vector<Request> Reported(const TWriteResult& result) {
    std::vector<Request> r;
    for (const TSentRequest& s : result.Requests) r.push_back({s.Block, s.First, s.Count, s.Whole});
    return r;
}

// A connection to pbxsim and one table on it.
struct Session {
    Session(const TableKind& kind, int port) {
        Comm.PbxModel = kind.Model;
        Comm.IpAddress = "127.0.0.1";
        Comm.IpPort = port;
        Table = kind.Class->Create(Comm, &Registry);
    }
    bool Connect(int port) {
        Comm.IpPort = port;
        return Comm.Connect(kPassword, chLan) == crConnected;
    }
    TKXTDAcomm Comm;
    TTableRegistry Registry;
    std::unique_ptr<TPbxBaseData> Table;
};

TPbxProgramme SavedProgramme(TProgrammedSim& files) { return TPbxProgramme::Load(files.StateFile()); }

class ChangedRecords : public ::testing::TestWithParam<TableKind> {};

TEST_P(ChangedRecords, SendsTheChangedRunsAndThePbxHoldsTheTable) {
    const TableKind& kind = GetParam();
    for (const EditCase& edit : kCases) {
        SCOPED_TRACE(edit.Name);
        TProgrammedSim files("changed_" + kind.Name + std::to_string(kind.Model), kind.Model, 7, kPassword);
        LoggingSim sim(files);
        ASSERT_TRUE(sim.Start()) << sim.Error();
        Session s(kind, sim.Port());
        ASSERT_TRUE(s.Connect(sim.Port()));
        ASSERT_TRUE(s.Table->ReadFromPBX());

        std::vector<Request> expected;
        int changed = 0, records = 0, sent = 0;
        for (size_t b = 0; b < kind.Blocks.size(); ++b) {
            const BlockLayout& layout = kind.Blocks[b];
            ByteString& block = s.Table->Blocks[b];
            const int n = static_cast<int>(block.size()) / layout.RecordSize;
            ASSERT_GT(n, 8) << "block " << b;
            records += n;
            const std::vector<int> edits = edit.Records(n);
            for (int r : edits) ChangeRecord(block, r, layout.RecordSize);
            changed += static_cast<int>(edits.size());
            if (layout.Whole) {
                if (!edits.empty()) {
                    expected.push_back({static_cast<int>(b), 0, n, true});
                    sent += n;
                }
                continue;
            }
            for (const auto& [first, count] : edit.Expected(n, layout.PerRequest)) {
                expected.push_back({static_cast<int>(b), first, count, false});
                sent += count;
            }
        }

        ASSERT_TRUE(s.Table->WriteToPBX()) << sim.Log();
        const TWriteResult& result = s.Table->LastWrite;
        EXPECT_EQ(Reported(result), expected);
        EXPECT_TRUE(result.Ok);
        EXPECT_EQ(result.Changed, changed);
        EXPECT_EQ(result.Sent, sent);
        EXPECT_EQ(result.Records, records);
        EXPECT_EQ(result.Unsent, 0);
        // What was sent is now what the PBX holds: a second send has nothing to do.
        ASSERT_TRUE(s.Table->WriteToPBX());
        EXPECT_TRUE(s.Table->LastWrite.Requests.empty());
        s.Comm.Disconnect();
        ASSERT_EQ(sim.Stop(), 0);

        EXPECT_EQ(LoggedWrites(sim.Log(), kind.Blocks), expected);
        const TPbxProgramme saved = SavedProgramme(files);
        for (size_t b = 0; b < kind.Blocks.size(); ++b) {
            const ByteString* image = saved.Find(kind.Blocks[b].Id);
            ASSERT_NE(image, nullptr) << "block " << b;
            EXPECT_TRUE(*image == s.Table->Blocks[b]) << "block " << b << " differs from the table's";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTableKind, ChangedRecords, ::testing::ValuesIn(Kinds()), KindName);

const TableKind& KindOf(const std::string& name, int model) {
    for (const TableKind& k : Kinds())
        if (k.Name == name && k.Model == model) return k;
    throw std::logic_error("no table kind " + name);
}

// One pbxsim run on the state file in which each session in turn connects,
// reads (or writes) its table and disconnects. The frames of the next run
// count from 1 again (login and identity queries are frames 1 to 3).
void RunSessions(TProgrammedSim& files, const std::vector<Session*>& sessions, bool write) {
    LoggingSim sim(files);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    for (Session* s : sessions) {
        ASSERT_TRUE(s->Connect(sim.Port()));
        ASSERT_TRUE(write ? s->Table->WriteToPBX() : s->Table->ReadFromPBX()) << sim.Log();
        s->Comm.Disconnect();
    }
    ASSERT_EQ(sim.Stop(), 0);
}

void ReadInFirstSession(TProgrammedSim& files, Session& s) { RunSessions(files, {&s}, false); }

// A send whose second request the PBX refuses, then the next send.
struct RefusalCase {
    const char* Kind;
    int Model;
    std::vector<std::pair<int, int>> Edits;  // (block, record)
    int Records;                             // of the table's blocks
    std::vector<Request> FirstSend;          // the second one refused
    std::vector<Request> NextSend;
    const char* FirstText;
};

TEST(ChangedRecordsFailure, ARefusedRequestLeavesItsRecordsUnsentAndTheNextSendWritesThem) {
    const RefusalCase cases[] = {
        {"FlexButtons", 1, {{0, 10}, {0, 200}}, 304,
         {{0, 10, 1, false}, {0, 200, 1, false}}, {{0, 200, 1, false}},
         "Flex buttons: 1 of 304 records, 1 changed record not acknowledged by the PBX: sent again next time"},
        // Whole blocks: the keys block goes, the unchanged one is skipped, the labels are refused.
        {"FlexButtons", 5, {{0, 3}, {2, 3}}, 3 * 1352,
         {{0, 0, 1352, true}, {2, 0, 1352, true}}, {{2, 0, 1352, true}},
         "Flex buttons: 1352 of 4056 records (whole blocks, 2 changed), 1 changed record not acknowledged by the "
         "PBX: sent again next time"},
    };
    for (const RefusalCase& c : cases) {
        const TableKind& kind = KindOf(c.Kind, c.Model);
        SCOPED_TRACE(std::string(c.Kind) + " model " + std::to_string(c.Model));
        TProgrammedSim files("changed_refused", c.Model, 11, kPassword);
        Session s(kind, 0);
        ASSERT_NO_FATAL_FAILURE(ReadInFirstSession(files, s));
        for (const auto& [block, record] : c.Edits)
            ChangeRecord(s.Table->Blocks[static_cast<size_t>(block)], record, kind.Blocks[static_cast<size_t>(block)].RecordSize);

        // Frame 4 opens the first request; a refusal armed by frame 5 hits the second.
        LoggingSim sim(files, {"--fault", "refusewrite@frame=5"});
        ASSERT_TRUE(sim.Start()) << sim.Error();
        ASSERT_TRUE(s.Connect(sim.Port()));
        EXPECT_FALSE(s.Table->WriteToPBX());
        const TWriteResult first = s.Table->LastWrite;
        EXPECT_EQ(Reported(first), c.FirstSend);
        ASSERT_EQ(first.Requests.size(), 2u);
        EXPECT_TRUE(first.Requests[0].Acknowledged);
        EXPECT_FALSE(first.Requests[1].Acknowledged);
        EXPECT_FALSE(first.Ok);
        EXPECT_EQ(first.Sent, c.FirstSend[0].Count);  // nothing the PBX refused counts as sent
        EXPECT_EQ(first.Unsent, 1);
        EXPECT_EQ(first.Records, c.Records);
        EXPECT_EQ(first.Describe("Flex buttons"), c.FirstText);

        // The same connection, the fault spent: only the refused request goes again.
        ASSERT_TRUE(s.Table->WriteToPBX());
        EXPECT_EQ(Reported(s.Table->LastWrite), c.NextSend);
        s.Comm.Disconnect();
        ASSERT_EQ(sim.Stop(), 0);
        EXPECT_NE(sim.Log().find("fault refusewrite@frame=5 fired"), std::string::npos) << sim.Log();
        const TPbxProgramme saved = SavedProgramme(files);
        for (size_t b = 0; b < kind.Blocks.size(); ++b)
            EXPECT_TRUE(*saved.Find(kind.Blocks[b].Id) == s.Table->Blocks[b]) << "block " << b;
    }
}

TEST(ChangedRecordsFailure, ATableNotReadWholeSendsNothingAndSaysWhy) {
    TKXTDAcomm comm;
    comm.PbxModel = 1;
    TSpeedDials dials(comm, nullptr);
    EXPECT_FALSE(dials.WriteToPBX());
    EXPECT_EQ(dials.LastWrite.Describe("Speed dials"), "Speed dials: nothing sent (the table was not read whole)");
    EXPECT_TRUE(dials.LastWrite.Requests.empty());
}

// A record changed on the PBX (from a telephone, say) after we read the table.
void ChangeOnThePbx(TProgrammedSim& files, const ByteString& id, int record, int size) {
    TPbxProgramme programme = SavedProgramme(files);
    ByteString image = *programme.Find(id);
    ChangeRecord(image, record, size);
    programme.Set(id, image);
    programme.Save(files.StateFile());
}

TEST(ChangedOnThePbx, ARecordWeDidNotChangeKeepsThePbxsChange) {
    const TableKind& kind = KindOf("SpeedDials", 1);
    TProgrammedSim files("changed_meanwhile", 1, 13, kPassword);
    Session s(kind, 0);
    ASSERT_NO_FATAL_FAILURE(ReadInFirstSession(files, s));
    ChangeRecord(s.Table->Blocks[0], 100, 68);
    ChangeOnThePbx(files, kind.Blocks[0].Id, 500, 68);
    const ByteString onPbx = *SavedProgramme(files).Find(kind.Blocks[0].Id);

    ASSERT_NO_FATAL_FAILURE(RunSessions(files, {&s}, true));
    const ByteString after = *SavedProgramme(files).Find(kind.Blocks[0].Id);
    EXPECT_TRUE(after.substr(500 * 68, 68) == onPbx.substr(500 * 68, 68)) << "the PBX's change was overwritten";
    EXPECT_TRUE(after.substr(100 * 68, 68) == s.Table->Blocks[0].substr(100 * 68, 68)) << "our change did not arrive";
}

TEST(ChangedOnThePbx, WholeBlocksOverwriteItOnlyWhereTheTableChanged) {
    TProgrammedSim files("changed_meanwhile_whole", 5, 14, kPassword);
    const TableKind& dialsKind = KindOf("SpeedDials", 5);
    const TableKind& ndssKind = KindOf("NDSSkeys", 5);
    Session dials(dialsKind, 0), ndss(ndssKind, 0);
    ASSERT_NO_FATAL_FAILURE(RunSessions(files, {&dials, &ndss}, false));
    const ByteString ourDials = dials.Table->Blocks[0];
    ChangeRecord(dials.Table->Blocks[0], 100, 68);  // we change the speed dials, not the NDSS keys
    ChangeOnThePbx(files, dialsKind.Blocks[0].Id, 500, 68);
    ChangeOnThePbx(files, ndssKind.Blocks[0].Id, 20, 48);
    const ByteString ndssOnPbx = *SavedProgramme(files).Find(ndssKind.Blocks[0].Id);

    ASSERT_NO_FATAL_FAILURE(RunSessions(files, {&dials, &ndss}, true));
    EXPECT_TRUE(ndss.Table->LastWrite.Requests.empty());
    const TPbxProgramme saved = SavedProgramme(files);
    // The whole speed-dial block went: the PBX's change of entry 500 is lost.
    EXPECT_TRUE(*saved.Find(dialsKind.Blocks[0].Id) == dials.Table->Blocks[0]);
    EXPECT_TRUE(saved.Find(dialsKind.Blocks[0].Id)->substr(500 * 68, 68) == ourDials.substr(500 * 68, 68));
    // The NDSS keys were not sent: the PBX keeps its change.
    EXPECT_TRUE(*saved.Find(ndssKind.Blocks[0].Id) == ndssOnPbx);
}

TEST(ChangedRecordsPbxctl, AnImportSendsTheOneChangedEntryAndSaysSo) {
    TProgrammedSim files("changed_pbxctl", 1, 15, kPassword);
    ASSERT_TRUE(files.Start()) << files.Error();
    const std::string workbook = files.File("spd.xls");
    ASSERT_EQ(files.Ctl({"export", "speed-dials", workbook}).ExitCode, 0);
    {
        TWorkbook book;
        book.ReadFromFile(workbook);
        TWorksheet& sheet = *book.FirstSheet();
        sheet.WriteText(6, 1, "Taxi");  // entry 5
        sheet.WriteText(6, 2, "0123456789");
        book.WriteToFile(workbook);
    }
    const ProgramResult r = files.Ctl({"import", "speed-dials", workbook});
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("Speed dials: 1 of 1000 records\n"), std::string::npos) << r.Out;
    ASSERT_EQ(files.Stop(), 0);
    const ByteString image = *SavedProgramme(files).Find(Hex("42 01 04 00"));
    EXPECT_EQ(image.substr(5 * 68 + 1, 4), "Taxi");
}

TEST(WritePlan, NeighbouringRunsMergeOnlyWhenOneRequestIsCheaper) {
    // 16-byte records: two records with one between fill one frame either way.
    EXPECT_EQ(PlanWriteRequests({{5, 1}, {7, 1}}, 16, 4095), (std::vector<TRecordRun>{{5, 3}}));
    // 68-byte records: the gap costs a frame more than a second request saves.
    EXPECT_EQ(PlanWriteRequests({{10, 1}, {12, 1}}, 68, 962), (std::vector<TRecordRun>{{10, 1}, {12, 1}}));
    // A merge never makes a request longer than one can announce.
    EXPECT_EQ(PlanWriteRequests({{0, 960}, {962, 38}}, 68, 962), (std::vector<TRecordRun>{{0, 960}, {962, 38}}));
    EXPECT_EQ(PlanWriteRequests({{0, 1000}}, 68, 962), (std::vector<TRecordRun>{{0, 962}, {962, 38}}));
    EXPECT_TRUE(PlanWriteRequests({}, 68, 962).empty());
}

TEST(WritePlan, ChangedRunsCountUnsureRecordsAndAnImageOfAnotherSize) {
    const ByteString before(10 * 4, 'a');
    ByteString now = before;
    now[4 * 3] = 'b';
    std::vector<bool> unsure(before.size(), false);
    unsure[4 * 7 + 2] = true;
    EXPECT_EQ(ChangedRuns(now, before, unsure, 4), (std::vector<TRecordRun>{{3, 1}, {7, 1}}));
    EXPECT_EQ(ChangedRuns(now, before.substr(4), std::vector<bool>(36, false), 4), (std::vector<TRecordRun>{{0, 10}}));
}

}  // namespace
}  // namespace pbx::test
