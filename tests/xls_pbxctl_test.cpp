// pbxctl export / import of the extensions, speed dials and keys workbooks and
// read-all --save, against the simulated PBX over TCP/IP. The programme the
// simulator holds is checked through its state file (saved when it stops)
// and by reading the tables again on a fresh connection.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "support/read_tables.h"
#include "support/workbook_peers.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "views/frame_MainExtList.h"
#include "workbook/workbook.h"

using namespace pbx;
using nlohmann::json;
using pbx::test::FileBytes;
using pbx::test::Lines;
using pbx::test::ProgramResult;

namespace {

// Starts a simulated PBX, runs pbxctl commands against it and then looks at the workbook written
// or at what the PBX holds. That state is seen in two ways: as the bytes of the state file, which
// is saved when the simulator stops, and through PbxTables, which reads the tables while it runs.
// Begin has to come before the other helpers, as it sets the model and creates the simulator they
// use. After StopSim the simulator must be started again before the next command.
const char* Password = "2468";

// The programme as the PBX holds it, read through the library on a fresh connection.
struct PbxTables : test::TPbxTables {
    // The simulator has to be running on this port, and the model must be the one it was begun
    // with. After an import the tests build a new object, so that they see what the PBX holds and
    // not what was read earlier.
    PbxTables(int model, int port) : TPbxTables(model, port, Password) {}
    // Every key of every extension as the keys grid shows it.
    std::vector<std::string> KeyTexts() {
        TDoubleStringList exts;
        FillExtensionList(*Registry.ExtParameters, *Registry.FlexNumber, exts);
        std::vector<std::string> out;
        for (size_t e = 0; e < exts.Count(); ++e) {
            const std::string& ext = exts.Row(e)[0];
            // The slot is looked up once for each extension and then serves all its keys, which
            // are numbered from 1.
            int slot = Registry.FlexButtons->ExtensionSlot(ext);
            for (int b = 1; b <= Registry.FlexButtons->MaxButtons(); ++b) {
                TFlexBtn_VTRitem item(b, Registry);
                item.LoadFromSlot(slot, *Registry.FlexButtons);
                std::string row = ext + "/" + std::to_string(b) + ":" + item.GetFunctionName();
                // A key with the function "Single CO", the parameters "CO 7" and "Ring tone 03"
                // and no label becomes "101/1:Single CO|CO 7|Ring tone 03||" on extension 101.
                // Empty parts keep their bar, so a text that moves to another field changes the
                // row.
                for (int i = 0; i < 3; ++i) row += "|" + item.GetParam(i);
                row += "|" + item.GetLabel() + (item.IsLocked() ? "|locked" : "");
                out.push_back(row);
            }
        }
        return out;
    }
    int UsedDialStrings() const {
        int used = 0;
        // The comparison adds 1 for a slot in use and 0 for an empty one.
        for (int i = 0; i < Registry.DialStrings->SlotCount; ++i) used += !Registry.DialStrings->GetDialString(i).empty();
        return used;
    }
};

class XlsPbxctl : public ::testing::Test {
protected:
    void Begin(int model) {
        Model = model;
        // The running test's name goes into the simulator's name, so the tests of this fixture
        // each use a different one.
        Sim = std::make_unique<test::TProgrammedSim>(
            std::string("xls_pbxctl_") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), model, 7,
            Password);
        Base = Sim->Base();
        StartSim();
    }
    void StartSim() { ASSERT_TRUE(Sim->Start()) << Sim->Error(); }
    // Stops the simulator, which saves the programme; the state file's bytes.
    std::string StopSim() {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; the bytes are returned even after a bad exit.
        EXPECT_EQ(Sim->Stop(), 0) << Sim->Log();
        return FileBytes(Sim->StateFile());
    }
    // Also runs for a test skipped before Begin, where the pointer is still null and reset does
    // nothing.
    void TearDown() override { Sim.reset(); }
    std::string File(const std::string& name) { return Sim->File(name); }
    // Hands back the exit code and both outputs unjudged, for the tests that expect a refusal or
    // read the messages.
    ProgramResult Ctl(const std::vector<std::string>& command) {
        return Sim->Ctl(command, 180000);  // a keys round trip takes long under ASan
    }
    // A failed assertion leaves only this helper: the test is marked as failed but goes on with
    // its next line.
    void CtlOk(const std::vector<std::string>& command) {
        ProgramResult r = Ctl(command);
        ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    }

    int Model = 1;
    std::string Base;
    // Null until Begin has run, so no helper that reaches the simulator may be called earlier.
    std::unique_ptr<test::TProgrammedSim> Sim;
};

TEST_F(XlsPbxctl, ExtensionsAndSpeedDialsRoundTripChangeNoByte) {
    Begin(1);
    std::string ext = File("ext.xls"), spd = File("spd.xls");
    CtlOk({"export", "extensions", ext});
    CtlOk({"export", "speed-dials", spd});
    // Taken after the exports, so it is the state from which the two imports start.
    std::string before = StopSim();
    StartSim();
    CtlOk({"import", "extensions", ext});
    CtlOk({"import", "speed-dials", spd});
    std::string after = StopSim();
    // Two state files that could not be read might compare equal as empty strings; this rules that
    // out.
    ASSERT_FALSE(before.empty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both files.
    EXPECT_TRUE(before == after) << "the programme changed";
}

TEST_F(XlsPbxctl, EditedWorkbooksReachThePbx) {
    Begin(1);
    std::string ext = File("ext.xls"), spd = File("spd.xls");
    CtlOk({"export", "extensions", ext});
    CtlOk({"export", "speed-dials", spd});
    {
        TWorkbook book;
        book.ReadFromFile(ext);
        TWorksheet& sheet = *book.FirstSheet();
        EXPECT_EQ(sheet.Name(), "Extensions");
        // Row 0 is the header and record 0 is on row 1, so record 1 is on row 2; column 2 is the
        // name.
        sheet.WriteText(2, 2, "Réception");  // record 1
        book.WriteToFile(ext);
    }
    {
        TWorkbook book;
        book.ReadFromFile(spd);
        TWorksheet& sheet = *book.FirstSheet();
        EXPECT_EQ(sheet.Name(), "Speed dials");
        // Entries count from 0 below the header, so entry 5 is on row 6, with the name in column 1
        // and the number in column 2.
        sheet.WriteText(6, 1, "Taxi");  // entry 5
        sheet.WriteText(6, 2, "0123456789");
        book.WriteToFile(spd);
    }
    CtlOk({"import", "extensions", ext});
    CtlOk({"import", "speed-dials", spd});

    ProgramResult shownExt = Ctl({"show", "extensions"});
    ASSERT_EQ(shownExt.ExitCode, 0) << shownExt.Err;
    std::vector<std::string> rows = Lines(shownExt.Out);
    ASSERT_GT(rows.size(), 3u);
    // The first printed line is the header, which puts record 1 at index 2. The tabs on both sides
    // make the name match as a whole field.
    EXPECT_NE(rows[2].find("\tRéception\t"), std::string::npos) << rows[2];
    ProgramResult shownSpd = Ctl({"show", "speed-dials"});
    ASSERT_EQ(shownSpd.ExitCode, 0) << shownSpd.Err;
    rows = Lines(shownSpd.Out);
    // The header and 1000 entries.
    ASSERT_EQ(rows.size(), 1001u);
    EXPECT_EQ(rows[6], "5\tTaxi\t0123456789");
}

TEST_F(XlsPbxctl, RefusedExtensionRecordsAreReported) {
    Begin(1);
    std::string ext = File("ext.xls");
    CtlOk({"export", "extensions", ext});
    {
        TWorkbook book;
        book.ReadFromFile(ext);
        // The message below counts records from 1, so the record with index 2, on sheet row 3, is
        // reported as record 3. Only its COS cell is edited, which is why the number and name
        // count as unchanged.
        book.FirstSheet()->WriteText(3, 3, "99");  // record 2: COS outside 1..64
        book.WriteToFile(ext);
    }
    ProgramResult r = Ctl({"import", "extensions", ext});
    EXPECT_EQ(r.ExitCode, 8);  // the one change was refused: nothing to send
    EXPECT_NE(r.Err.find("Extension record 3: the COS '99' was refused (it is not a whole number from 1 to 64); the "
                         "number and the name were unchanged"),
              std::string::npos)
        << r.Err;
    // The counts add up to the 304 records: 303 as they were and the one refused.
    EXPECT_NE(r.Out.find("Extensions: 0 rows applied, 303 unchanged, 1 refused, 0 skipped by the sheet rules; "
                         "nothing to send; the PBX keeps what it held."),
              std::string::npos)
        << r.Out;
}

TEST_F(XlsPbxctl, KeysRoundTripKeepsEveryKeyAndTheDialStringCount) {
    Begin(4);
    std::vector<std::string> keysBefore;
    int usedBefore = 0;
    {
        // The inner block ends this object's life before pbxctl connects to the same PBX.
        PbxTables pbx(Model, Sim->Port());
        keysBefore = pbx.KeyTexts();
        usedBefore = pbx.UsedDialStrings();
    }
    std::string keys = File("keys.xls");
    CtlOk({"export", "keys", keys});
    ProgramResult r = Ctl({"import", "keys", keys});
    // Every row shows its key as it is, locked keys included: nothing to say.
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.ExitCode, 0);
    PbxTables pbx(Model, Sim->Port());
    EXPECT_EQ(pbx.KeyTexts(), keysBefore);
    // The same count shows that writing the "One touch" keys back neither took extra dial string
    // slots nor gave up any in use.
    EXPECT_EQ(pbx.UsedDialStrings(), usedBefore);
}

// An edited keys workbook: a key's function changed, a "One touch" key
// overwritten (its dial string goes back), and a rejected "One touch" row
// (no "?" string is left behind).
TEST_F(XlsPbxctl, EditedKeysWorkbookReachesThePbx) {
    Begin(4);
    std::string ext, oneTouchExt;
    // Keys are numbered from 1, so 0 stands for "not found yet" in the searches below.
    int plainKey = 0, oneTouchKey = 0, freeKey = 0, oldSlot = -1;
    int usedBefore = 0;
    {
        PbxTables pbx(Model, Sim->Port());
        usedBefore = pbx.UsedDialStrings();
        TDoubleStringList exts;
        FillExtensionList(*pbx.Registry.ExtParameters, *pbx.Registry.FlexNumber, exts);
        ext = exts.Row(0)[0];
        // A "One touch" key whose slot no other key shares.
        std::map<int, int> refs;
        // Counts the keys that use each slot over all extensions before one is chosen, since a key
        // of a later extension may share the slot.
        for (size_t e = 0; e < exts.Count(); ++e)
            for (int b = 1; b <= 36; ++b) {
                TFBFbinData rec(b);
                try {
                    // Throws for a key that cannot be read; both searches pass over such keys
                    // instead of ending the test.
                    pbx.Registry.FlexButtons->GetButton(exts.Row(e)[0], b, rec);
                } catch (const std::exception&) {
                    continue;
                }
                if (UsesDialStringSlot(rec.FuncCode)) ++refs[rec.ParamW];
            }
        for (size_t e = 0; e < exts.Count() && oneTouchKey == 0; ++e)
            for (int b = 1; b <= 36 && oneTouchKey == 0; ++b) {
                TFBFbinData rec(b);
                try {
                    pbx.Registry.FlexButtons->GetButton(exts.Row(e)[0], b, rec);
                } catch (const std::exception&) {
                    continue;
                }
                // With a count of 1, overwriting this key leaves its string without a user, so the
                // slot must become empty. The extension must differ from the first one because
                // each gets a sheet of its own.
                if (rec.FuncCode == fcOneTouch && refs[rec.ParamW] == 1 && exts.Row(e)[0] != ext) {
                    oneTouchExt = exts.Row(e)[0];
                    oneTouchKey = b;
                    oldSlot = rec.ParamW;
                }
            }
        for (int b = 1; b <= 36 && (plainKey == 0 || freeKey == 0); ++b) {
            TFlexBtn_VTRitem item(b, pbx.Registry);
            item.Load(ext, *pbx.Registry.FlexButtons);
            // Locked keys and keys that already use a dial string are passed over, so that the
            // fall in used strings comes from the "One touch" key alone.
            if (item.IsLocked() || UsesDialStringSlot(item.BinData.FuncCode)) continue;
            if (plainKey == 0)
                plainKey = b;
            else
                freeKey = b;
        }
    }
    // Without these checks a search that found nothing would go on with key 0.
    ASSERT_GT(plainKey, 0);
    ASSERT_GT(freeKey, 0);
    ASSERT_GT(oneTouchKey, 0) << "no unshared One touch key in the generated programme";

    std::string keys = File("keys.xls");
    CtlOk({"export", "keys", keys});
    {
        TWorkbook in;
        in.ReadFromFile(keys);
        // Only the edited rows, so the locked keys do not add error lines.
        TWorkbook out;
        // The sheet's name is the extension number that its rows belong to.
        TWorksheet& a = out.AddSheet(ext);
        a.WriteText(0, 0, "Btn");
        // Writes the key number as a numeric cell in column 0 and the texts from column 1 on,
        // starting with the function.
        auto row = [](TWorksheet& s, uint32_t r, int b, std::vector<std::string> cells) {
            s.WriteNumber(r, 0, b);
            for (size_t c = 0; c < cells.size(); ++c) s.WriteText(r, static_cast<uint32_t>(c + 1), cells[c]);
        };
        row(a, 1, plainKey, {"Single CO", "CO 7", "Ring tone 03", "", "", ""});
        row(a, 2, freeKey, {"One touch", "12a", "", "", ""});  // not a dial string
        row(a, 3, 99, {"Conference", "", "", "", ""});         // no such key: skipped
        TWorksheet& b = out.AddSheet(oneTouchExt);
        row(b, 1, oneTouchKey, {"Conference", "", "", "", ""});
        // Even without rows this sheet counts as one refusal, next to the rejected "One touch"
        // row: two refused in all.
        out.AddSheet("99999");  // no such extension
        out.WriteToFile(keys);
    }
    ProgramResult r = Ctl({"import", "keys", keys});
    EXPECT_EQ(r.ExitCode, 7);  // sent, with refused rows
    // The refusals come first, in sheet order, and the skipped row last. Its place is counted from
    // 1, so sheet row 3 is reported as row 4.
    EXPECT_EQ(Lines(r.Err), (std::vector<std::string>{ext + ", btn " + std::to_string(freeKey) + ", wrong parameters",
                                                      "Wrong extension number: 99999",
                                                      "Skipped sheet " + ext + " row 4 (Btn '99')"}));
    // Applied are the "Single CO" row and the "Conference" row on the other sheet; the row for key
    // 99 is the one skipped.
    EXPECT_NE(r.Out.find("Keys: 2 rows applied, 0 unchanged, 2 refused, 1 skipped by the sheet rules; sent."),
              std::string::npos)
        << r.Out;

    PbxTables pbx(Model, Sim->Port());
    TFlexBtn_VTRitem plain(plainKey, pbx.Registry);
    plain.Load(ext, *pbx.Registry.FlexButtons);
    EXPECT_EQ(plain.GetFunctionName(), "Single CO");
    EXPECT_EQ(plain.GetParam(0), "CO 7");
    TFlexBtn_VTRitem conference(oneTouchKey, pbx.Registry);
    conference.Load(oneTouchExt, *pbx.Registry.FlexButtons);
    EXPECT_EQ(conference.GetFunctionName(), "Conference");
    EXPECT_EQ(pbx.Registry.DialStrings->GetDialString(oldSlot), "");
    // The overwritten key gives back one string and the refused row takes none, so the count falls
    // by exactly one.
    EXPECT_EQ(pbx.UsedDialStrings(), usedBefore - 1);
    for (int i = 0; i < pbx.Registry.DialStrings->SlotCount; ++i)
        EXPECT_NE(pbx.Registry.DialStrings->GetDialString(i), "?") << "slot " << i;
}

// Files that are no workbooks: a clear error naming the file, exit 3, and the
// programme unchanged.
TEST_F(XlsPbxctl, UnreadableFilesChangeNothing) {
    Begin(1);
    std::string good = File("good.xls");
    CtlOk({"export", "extensions", good});
    std::string bytes = FileBytes(good);
    std::string text = File("text.xls"), truncated = File("truncated.xls"), empty = File("empty.xls");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before pbxctl opens it.
    std::ofstream(text) << "#,Extension,Name,COS\n1,101,Someone,1\n";
    // The first half of a real workbook: it begins correctly and ends too early, unlike the plain
    // text and the empty file.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(empty, std::ios::binary);
    // Only a path: no file is ever created there.
    std::string missing = Base + "_missing.xls";
    std::string before = StopSim();
    StartSim();
    for (const char* what : {"extensions", "speed-dials", "keys"})
        for (const std::string& file : {text, truncated, empty, missing}) {
            ProgramResult r = Ctl({"import", what, file});
            EXPECT_EQ(r.ExitCode, 3) << what << " " << file;
            // Looks for the bare file name, so the check does not depend on how the message writes
            // the folder.
            EXPECT_NE(r.Err.find(file.substr(file.rfind('/') + 1)), std::string::npos) << r.Err;
            EXPECT_NE(r.Err.find("nothing was sent"), std::string::npos) << r.Err;
            // The output must not mention sending at all: the command has to stop at the file,
            // before that step.
            EXPECT_EQ(r.Out.find("Send"), std::string::npos) << r.Out;
        }
    // One comparison at the end covers all twelve runs, three kinds of import with four files
    // each.
    EXPECT_TRUE(StopSim() == before) << "the programme changed";
}

TEST_F(XlsPbxctl, SaveAllWorkbookAsXlrdReadsIt) {
    // Comes before Begin, so that no simulator is started when the Python side is not there to
    // read the file.
    if (const std::string why = test::PythonPeersMissing(); !why.empty()) GTEST_SKIP() << why;
    Begin(1);
    std::string all = File("all.xls");
    ProgramResult r = Ctl({"read-all", "--save", all});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("Done."), std::string::npos);
    test::PeerRun run = test::RunPython(test::XlrdDumpScript, {all});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json sheets = json::parse(run.out);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0]["name"], "Extensions");
    EXPECT_EQ(sheets[1]["name"], "Speed dials");
    EXPECT_EQ(sheets[0]["rows"][0], json({"#", "Extension", "Name", "COS"}));
    EXPECT_EQ(sheets[1]["rows"][0], json({"#", "Name", "Number"}));
    EXPECT_EQ(sheets[1]["rows"].size(), 1001u);
    // Entries count from 0 below the header, so row 1000 holds entry 999. It is compared as a
    // string because the cells are written as text.
    EXPECT_EQ(sheets[1]["rows"][1000][0], "999");
    for (const json& sheet : sheets)
        for (const json& cell : sheet["header"]) {
            EXPECT_EQ(cell[0], true);                       // bold
            EXPECT_EQ(cell[1], json({0xE6, 0xE6, 0xE6}));  // 10 % grey
        }
    // Each sheet has the layout its view saves: the file loads back unchanged.
    PbxTables pbx(Model, Sim->Port());
    TMainExtDSlist ext, loaded;
    ext.LoadFromTable(*pbx.Registry.ExtParameters, *pbx.Registry.FlexNumber);
    // Begins as a copy because loading matches sheet rows to rows that the list already has.
    loaded = ext;
    loaded.LoadFromWorkbook(all);
    // The sheet has one row more than the list, its header.
    EXPECT_EQ(sheets[0]["rows"].size(), ext.Count() + 1);
    for (size_t i = 0; i < ext.Count(); ++i) EXPECT_EQ(loaded.Row(i), ext.Row(i));
}

}  // namespace
