// pbxctl imports against the simulated PBX over TCP/IP: an export imported
// unchanged changes no byte and says nothing, on every model and with texts
// holding every byte value; what a cell says is stored or refused with a line
// naming it; a write the PBX refuses never loses a dial string.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/dial_string_slots.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "protocol/record_values.h"
#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/hex_bytes.h"
#include "support/odd_bytes.h"
#include "support/pbxctl_against_sim.h"
#include "support/read_tables.h"
#include "support/workbook_peers.h"
#include "tables/extension_list.h"
#include "tables/pbx_data_dial_strings.h"
#include "workbook/workbook.h"

using namespace pbx;
using pbx::test::Hex;
using pbx::test::Lines;
using pbx::test::ProgramResult;

namespace {

// Begin hands this to the simulator and ReadKeysState logs in with it, so both sides must go on
// using the one constant.
const char* Password = "2468";

// Block ids as four raw bytes. The --fault arguments below spell the same ids as hex text, so
// ExtId is 250A0200 there; change both together.
const ByteString ExtId = Hex("25 0A 02 00");
const ByteString SpeedId = Hex("42 01 04 00");
const ByteString StringsId = Hex("43 0A 00 00");
const ByteString KeysId = Hex("43 08 01 00");
const ByteString LabelsId = Hex("C4 03 01 00");

// Replaces bytes of a block of the programme.
void Patch(TPbxProgramme& p, const ByteString& id, std::size_t offset, const std::string& hex) {
    // The id must be in the programme, since the result of Find is used without a check. As many
    // bytes are taken out as are put in, so the block keeps its length as long as the patch ends
    // inside it.
    ByteString block = *p.Find(id);
    const ByteString bytes = Hex(hex);
    block.replace(offset, bytes.size(), bytes);
    p.Set(id, block);
}

// Holds one simulator per test and the pbxctl runs against it. The programme can be looked at or
// changed only through the state file while the simulator is stopped, so the helpers stop it, use
// the file and start it again.
class ImportPbxctl : public ::testing::Test {
protected:
    // Must come before any other helper, because it creates Sim. The name carries the test and the
    // model, so a test that loops over models gets a different name for each.
    void Begin(int model, const std::vector<std::string>& faults = {}) {
        Model = model;
        Sim = std::make_unique<test::TProgrammedSim>(
            std::string("import_pbxctl_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(model),
            model, 11, Password);
        StartSim(faults);
    }
    // The ASSERT leaves only this helper: a caller that does not check for fatal failures runs on
    // without a simulator.
    void StartSim(const std::vector<std::string>& faults = {}) { ASSERT_TRUE(Sim->Start(faults)) << Sim->Error(); }
    // Loads the state file only after the process has ended. The exit code is checked with EXPECT
    // because an ASSERT cannot be used in a function that returns a value. The simulator stays
    // stopped until the caller starts it.
    TPbxProgramme StopSim() {
        EXPECT_EQ(Sim->Stop(), 0) << Sim->Log();
        return TPbxProgramme::Load(Sim->StateFile());
    }
    // Changes the programme the simulator holds (stopped and started again).
    void Edit(const std::function<void(TPbxProgramme&)>& edit) {
        // The order matters: the file is edited between the stop and the start, so the new process
        // serves the edited programme. The restart passes no faults, so any given to Begin are
        // gone afterwards.
        TPbxProgramme p = StopSim();
        edit(p);
        p.Save(Sim->StateFile());
        StartSim();
    }
    ProgramResult Ctl(std::vector<std::string> command) {
        // The option goes in front of the command word. With CodePage empty it is left out and
        // pbxctl uses its own default.
        if (!CodePage.empty()) command.insert(command.begin(), {"--codepage", CodePage});
        return Sim->Ctl(command, 180000);
    }
    // For steps a test depends on. Call it inside ASSERT_NO_FATAL_FAILURE, otherwise the test
    // continues after a failed command.
    void CtlOk(const std::vector<std::string>& command) {
        ProgramResult r = Ctl(command);
        ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    }
    // Export then import of the three workbooks: every import silent, exit 0,
    // and the programme byte for byte as before.
    void ExpectSilentRoundTrip() {
        const std::string ext = Sim->File("ext.xls"), spd = Sim->File("spd.xls"), keys = Sim->File("keys.xls");
        ASSERT_NO_FATAL_FAILURE(CtlOk({"export", "extensions", ext}));
        ASSERT_NO_FATAL_FAILURE(CtlOk({"export", "speed-dials", spd}));
        ASSERT_NO_FATAL_FAILURE(CtlOk({"export", "keys", keys}));
        // The snapshot is taken after the exports and before the first import, so a difference
        // found below comes from the imports.
        const TPbxProgramme before = StopSim();
        StartSim();
        for (auto [what, file] : {std::pair{"extensions", ext}, {"speed-dials", spd}, {"keys", keys}}) {
            ProgramResult r = Ctl({"import", what, file});
            EXPECT_EQ(r.ExitCode, 0) << what << "\n" << r.Out << r.Err;
            EXPECT_EQ(r.Err, "") << what;
            // The space before the first 0 matters: without it "10 refused" would match as well.
            EXPECT_NE(r.Out.find(" 0 refused, 0 skipped by the sheet rules; nothing to send"), std::string::npos)
                << what << "\n" << r.Out;
        }
        const TPbxProgramme after = StopSim();
        // Compares block by block so that a failure names the block. The ASSERT on the pointer
        // stops before a missing block is dereferenced.
        for (const auto& [id, image] : before.Blocks) {
            const ByteString* now = after.Find(id);
            ASSERT_NE(now, nullptr) << HexId(id);
            EXPECT_TRUE(*now == image) << "block " << HexId(id) << " changed";
        }
        // Leaves the simulator running, as it was on entry, so a caller can go on with pbxctl.
        StartSim();
    }

    int Model = 1;
    // Has to be set before the first Ctl call of a round trip, so that export and import convert
    // texts with the same code page.
    std::string CodePage;
    std::unique_ptr<test::TProgrammedSim> Sim;
};

TEST_F(ImportPbxctl, ExportThenImportChangesNothingOnEveryModel) {
    for (int model = 0; model <= 6; ++model) {
        SCOPED_TRACE("model " + std::to_string(model));
        Begin(model);
        ExpectSilentRoundTrip();
        // Ends the old simulator before Begin makes the next one; a plain assignment in Begin
        // would build the new object while the old one still existed.
        Sim.reset();
    }
}

TEST_F(ImportPbxctl, EveryByteSurvivesAnExportAndImport) {
    // The two pages map the upper byte values to different characters, so the same stored bytes
    // pass through different cell texts and must come back equal from both.
    for (const char* page : {"CP1252", "CP1251"}) {
        SCOPED_TRACE(page);
        CodePage = page;
        Begin(4);
        // Edit takes the function itself; the odd bytes are in the programme before the first
        // export reads it.
        Edit(test::PutOddBytes);
        ExpectSilentRoundTrip();
        Sim.reset();
    }
}

TEST_F(ImportPbxctl, ALongNameIsCutAndItsLengthByteSaysSo) {
    Begin(1);
    const std::string ext = Sim->File("ext.xls");
    ASSERT_NO_FATAL_FAILURE(CtlOk({"export", "extensions", ext}));
    {
        TWorkbook book;
        book.ReadFromFile(ext);
        // Sheet row 0 is the heading, so the row index equals the record number; column 1 is the
        // number, 2 the name and 3 the COS.
        book.FirstSheet()->WriteText(2, 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // record 2, 30 characters
        // The two characters are U+0081 and U+008F, code points for which CP1252 defines no
        // character. They still have to come back as the single bytes 81 and 8F.
        book.FirstSheet()->WriteText(3, 2, "\xC2\x81x\xC2\x8F");            // record 3: bytes 81 78 8F
        book.WriteToFile(ext);
    }
    ProgramResult r = Ctl({"import", "extensions", ext});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // Both edited rows count as applied, the cut one too, and no refusal is reported: 2 + 302
    // makes the 304 records.
    EXPECT_NE(r.Out.find("Extensions: 2 rows applied, 302 unchanged, 0 refused, 0 skipped by the sheet rules; sent."),
              std::string::npos)
        << r.Out;
    const TPbxProgramme p = StopSim();
    const ByteString& block = *p.Find(ExtId);
    // Records are 80 bytes long, so record 2 starts at 80 and its name field at 84: one length
    // byte, then the text. Of the 30 characters 23 fit, A to W, and the length byte must say 23,
    // not 30.
    EXPECT_EQ(block.substr(80 + 4, 24), Bytes({23}) + "ABCDEFGHIJKLMNOPQRSTUVW");
    // Record 3 starts at 160. The length is 3, counted in stored bytes and not in the five UTF-8
    // bytes of the cell.
    EXPECT_EQ(block.substr(160 + 4, 4), Hex("03 81 78 8F"));
}

TEST_F(ImportPbxctl, EveryRefusalIsNamedAndTheStatusSaysWhatWasSent) {
    Begin(4);
    const std::string ext = Sim->File("ext.xls");
    ASSERT_NO_FATAL_FAILURE(CtlOk({"export", "extensions", ext}));
    std::string number2, number3;
    {
        TWorkbook book;
        book.ReadFromFile(ext);
        TWorksheet& s = *book.FirstSheet();
        // Both numbers are read before the cells are overwritten: number2 becomes the duplicate
        // typed into record 3, number3 is what record 3 must still show at the end.
        number2 = s.ReadAsText(2, 1);
        number3 = s.ReadAsText(3, 1);
        s.WriteText(1, 1, "1 5");        // record 1: not digits
        s.WriteText(1, 2, "Reception");  // ... its name is stored all the same
        // 65541 is 65536 + 5, so a value cut to 16 bits would become 5 and pass the check for 1 to
        // 64. The refusal shows that the whole number is checked.
        s.WriteText(2, 3, "65541");      // record 2: no COS
        s.WriteText(3, 1, number2);      // record 3: record 2's number
        s.WriteText(4, 2, "\xC5\x81ukasz");  // record 4: a name CP1252 cannot hold
        s.WriteText(5, 2, "Kitchen");    // record 5: stored
        // Row index 400 is below the last record's row. The message counts sheet rows from 1,
        // hence "row 401" there.
        s.WriteText(400, 0, "400");      // names no record
        s.WriteText(400, 1, "x");
        s.WriteText(400, 2, "y");
        s.WriteText(400, 3, "z");
        book.WriteToFile(ext);
    }
    ProgramResult r = Ctl({"import", "extensions", ext});
    // Status 7 stands for a partial success: some cells were refused, yet the accepted ones were
    // sent.
    EXPECT_EQ(r.ExitCode, 7) << r.Err;
    std::vector<std::string> lines = Lines(r.Err);
    // An ASSERT, because the lines are indexed below. Refusals come in record order and the
    // skipped row comes last.
    ASSERT_EQ(lines.size(), 5u) << r.Err;
    EXPECT_EQ(lines[0], "Extension record 1: the number '1 5' was refused (it is not digits only); the name was stored; "
                        "the COS was unchanged");
    EXPECT_EQ(lines[1], "Extension record 2: the COS '65541' was refused (it is not a whole number from 1 to 64); "
                        "the number and the name were unchanged");
    EXPECT_EQ(lines[2], "Extension record 3: the number '" + number2 + "' was refused (it is also the number of "
                        "extension record 2); the name and the COS were unchanged");
    // rfind with position 0 tests for a prefix, so the rest of the message is left open.
    EXPECT_EQ(lines[3].rfind("Extension record 4: the name '\xC5\x81ukasz' was refused (the code page CP1252 has no "
                             "character '\xC5\x81'",
                             0),
              0u)
        << lines[3];
    EXPECT_EQ(lines[4], "Skipped sheet row 401: the \"#\" cell '400' names no row");
    // A row with any refused cell counts as refused, even record 1 whose name was stored. So 1 +
    // 299 + 4 gives the 304 records, and the skipped row is counted apart.
    EXPECT_NE(r.Out.find("Extensions: 1 row applied, 299 unchanged, 4 refused, 1 skipped by the sheet rules; sent."),
              std::string::npos)
        << r.Out;
    ProgramResult shown = Ctl({"show", "extensions"});
    std::vector<std::string> rows = Lines(shown.Out);
    ASSERT_GT(rows.size(), 6u);
    EXPECT_NE(rows[1].find("\tReception\t"), std::string::npos) << rows[1];
    // Row 3 starts with the one-digit record number, so the tab before the phone number is at
    // position 1. Finding number3 there proves that the refused duplicate did not replace it.
    EXPECT_EQ(rows[3].find("\t" + number3 + "\t"), 1u) << rows[3];
    EXPECT_NE(rows[5].find("\tKitchen\t"), std::string::npos) << rows[5];

    // A write the PBX refuses: read back, nothing stored, its own status.
    {
        TWorkbook book;
        book.ReadFromFile(ext);
        // The accepted cells of this workbook are already stored, so without a new change there
        // would be nothing to send and the fault would never be met.
        book.FirstSheet()->WriteText(6, 2, "Garage");  // a change still to send
        book.WriteToFile(ext);
    }
    Sim->Stop();
    StartSim({"--fault", "refusewrite@block=250A0200"});
    r = Ctl({"import", "extensions", ext});
    // Status 8, not 7, although the workbook still holds the refused cells: the write failed and
    // nothing was stored, and that outweighs the refusals.
    EXPECT_EQ(r.ExitCode, 8) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("NOT stored: the PBX holds what it held"), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("Extensions: not stored: the PBX refused the write of block 250A0200"), std::string::npos) << r.Err;
}

TEST_F(ImportPbxctl, AFormulaWithoutAResultErasesNothing) {
    // The workbook is written by a Python script using xlwt, so the test is skipped, with the
    // reason, where these are not installed.
    if (const std::string why = test::PythonPeersMissing(); !why.empty()) GTEST_SKIP() << why;
    Begin(1);
    test::TempFolder folder;
    const std::string file = folder.File("spd.xls");
    // What a script writes with xlwt: a formula whose result the file does not hold.
    test::PeerRun run = test::RunPython(R"(
import sys, xlwt
book = xlwt.Workbook()
s = book.add_sheet("Speed dials")
for c, h in enumerate(["#", "Name", "Number"]): s.write(0, c, h)
s.write(1, 0, "3"); s.write(1, 1, "Taxi"); s.write(1, 2, xlwt.Formula('"0" & "123"'))
s.write(2, 0, "4"); s.write(2, 1, "Hotel"); s.write(2, 2, "0456")
book.save(sys.argv[1])
)",
                                        {file});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> before = Lines(Ctl({"show", "speed-dials"}).Out);
    // A heading and 1000 entries. Entries count from 0, so entry n is at index n + 1: entry 3 at
    // 4, entry 4 at 5.
    ASSERT_EQ(before.size(), 1001u);
    ProgramResult r = Ctl({"import", "speed-dials", file});
    // Entry 4 is stored and entry 3 refused, hence the status for a partial success. Cell C2 is
    // column 2 of row index 1, where the script put the formula.
    EXPECT_EQ(r.ExitCode, 7) << r.Out << r.Err;
    EXPECT_EQ(r.Err.rfind("Speed dial 3: cell C2 holds a formula without a stored result", 0), 0u) << r.Err;
    ProgramResult shown = Ctl({"show", "speed-dials"});
    std::vector<std::string> rows = Lines(shown.Out);
    ASSERT_EQ(rows.size(), 1001u);
    // The whole row is compared: the name "Taxi" must not be stored either when the number has no
    // result.
    EXPECT_EQ(rows[4], before[4]) << "entry 3 changed";
    EXPECT_EQ(rows[5], "4\tHotel\t0456");
}

// ---- a write the PBX refuses never loses a dial string

// The keys and dial strings the PBX holds.
struct KeysState {
    // Dial string slot to the number of keys that refer to it; a slot no key uses has no entry.
    std::map<int, int> Refs;
    // Indexed by slot number, empty strings included, so that the slots in Refs can be looked up
    // directly.
    std::vector<std::string> Strings;
};

KeysState ReadKeysState(int model, int port) {
    // Logs in on its own and reads the tables afresh, so the simulator must be running, and
    // without a fault that could disturb the reading.
    test::TPbxTables pbx(model, port, Password);
    KeysState s;
    s.Refs = DialStringReferences(*pbx.Registry.FlexButtons);
    for (int i = 0; i < pbx.Registry.DialStrings->SlotCount; ++i)
        s.Strings.push_back(pbx.Registry.DialStrings->GetDialString(i));
    return s;
}

void ExpectNoStringLost(const KeysState& before, const KeysState& after) {
    // The sizes must match before slots of one state are used as indexes into the other.
    ASSERT_EQ(before.Strings.size(), after.Strings.size());
    // A string that a key used before must be unchanged even if no key uses it now. Slots nobody
    // referred to may change: a string written for a key that was then refused does no harm.
    for (const auto& [slot, n] : before.Refs)
        EXPECT_EQ(after.Strings[static_cast<std::size_t>(slot)], before.Strings[static_cast<std::size_t>(slot)])
            << "slot " << slot << " that a key referred to";
    for (const auto& [slot, n] : after.Refs) {
        auto was = before.Refs.find(slot);
        const int wasRefs = was == before.Refs.end() ? 0 : was->second;
        // Two keys may share a slot only if it was shared before. A count going from 1 to 2 means
        // a key was pointed at a string that belongs to another.
        if (n > 1) {
            EXPECT_GT(wasRefs, 1) << "slot " << slot << " is shared by " << n << " keys";
        }
        // Catches a key stored with a new slot whose string never arrived: wasRefs is 0 there and
        // the check fails. A slot that was in use and already empty is accepted.
        if (after.Strings[static_cast<std::size_t>(slot)].empty()) {
            EXPECT_TRUE(wasRefs > 0 && before.Strings[static_cast<std::size_t>(slot)].empty())
                << "slot " << slot << " is empty and referred to";
        }
    }
}

TEST_F(ImportPbxctl, ARefusedWriteLosesNoDialString) {
    Begin(4);
    // The first extensions and a dial string key of the first one.
    std::vector<std::string> exts;
    // Keys count from 1, so 0 means not found yet.
    int stringKey = 0, plainKey = 0;
    {
        test::TPbxTables pbx(4, Sim->Port(), Password);
        TDoubleStringList list;
        FillExtensionList(*pbx.Registry.ExtParameters, *pbx.Registry.FlexNumber, list);
        // The first extension is the one edited and copied from; the other two are the targets of
        // copy-keys.
        for (std::size_t e = 0; e < 3; ++e) exts.push_back(list.Row(e)[0]);
        for (int b = 1; b <= 36; ++b) {
            TFBFbinData rec(b);
            pbx.Registry.FlexButtons->GetButton(exts[0], b, rec);
            // Only a key with a non-empty string will do, since the loss of an empty one would not
            // show. The first match of each kind is kept.
            if (UsesDialStringSlot(rec.FuncCode) && !pbx.Registry.DialStrings->GetDialString(rec.ParamW).empty() &&
                stringKey == 0)
                stringKey = b;
            else if (rec.FuncCode == 48 && plainKey == 0)  // "Conference": no locked content
                plainKey = b;
        }
    }
    ASSERT_GT(stringKey, 0) << "no dial string key on " << exts[0];
    ASSERT_GT(plainKey, 0) << "no Conference key on " << exts[0];
    const std::string keys = Sim->File("keys.xls");
    ASSERT_NO_FATAL_FAILURE(CtlOk({"export", "keys", keys}));
    {
        // The string key becomes a Conference key, the plain key a One touch key.
        TWorkbook book;
        book.ReadFromFile(keys);
        // The keys workbook has one sheet per extension, named by its number. On it the row index
        // is the key number and column 1 the function.
        for (std::size_t s = 0; s < book.SheetCount(); ++s) {
            TWorksheet& sheet = book.Sheet(s);
            if (sheet.Name() != exts[0]) continue;
            // Columns 2 to 5 are emptied too, so that no parameter or label of the old function is
            // left beside "Conference".
            for (int c = 1; c <= 5; ++c) sheet.WriteText(static_cast<uint32_t>(stringKey), c, c == 1 ? "Conference" : "");
            sheet.WriteText(static_cast<uint32_t>(plainKey), 1, "One touch");
            sheet.WriteText(static_cast<uint32_t>(plainKey), 2, "T555");
        }
        book.WriteToFile(keys);
    }
    // Status 8 means that nothing was stored, 7 that a part was. The string block refused gives 7
    // when a key gives up its string, as the key goes first, but 8 when a key needs a new one, as
    // the string goes first.
    struct Case {
        const char* Fault;
        std::vector<std::string> Command;
        int Status;
    } cases[] = {
        {"refusewrite@block=43080100", {"set-key", exts[0], std::to_string(stringKey), "Conference"}, 8},
        // The key stored, the string it no longer uses refused: stored in part.
        {"refusewrite@block=430A0000", {"set-key", exts[0], std::to_string(stringKey), "Conference"}, 7},
        {"refusewrite@block=43080100", {"set-key", exts[0], std::to_string(plainKey), "One touch", "T123"}, 8},
        {"refusewrite@block=430A0000", {"set-key", exts[0], std::to_string(plainKey), "One touch", "T123"}, 8},
        {"refusewrite@block=43080100", {"copy-keys", exts[0], exts[1] + "," + exts[2]}, 8},
        {"refusewrite@block=430A0000", {"copy-keys", exts[0], exts[1] + "," + exts[2]}, 8},
        {"refusewrite@block=43080100", {"import", "keys", keys}, 8},
        {"refusewrite@block=430A0000", {"import", "keys", keys}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Fault) + " " + c.Command[0]);
        Sim->Stop();
        // Started without the fault to read the state before the command. It is read anew for each
        // case because the programme carries over: the second case, for one, leaves the string key
        // changed.
        StartSim();
        const KeysState before = ReadKeysState(4, Sim->Port());
        Sim->Stop();
        StartSim({"--fault", c.Fault});
        ProgramResult r = Ctl(c.Command);
        EXPECT_EQ(r.ExitCode, c.Status) << r.Out << r.Err;
        // The fault is dropped again so that the final state is read from an undisturbed
        // simulator.
        Sim->Stop();
        StartSim();
        ExpectNoStringLost(before, ReadKeysState(4, Sim->Port()));
    }
}

}  // namespace

namespace {

// ---- one damaged key does not block the rest

TEST_F(ImportPbxctl, ADamagedKeyIsShownNamedAndCanBeProgrammedAnew) {
    Begin(0);  // 128 key slots, 304 extension records
    // Key records are 16 bytes, so key 5 of the first slot starts at 64 and key 6 at 80; record
    // 250 starts at 249 * 80 = 19920. CO 200 is stored as C7, that is 199, because COs count from
    // 0.
    Edit([](TPbxProgramme& p) {
        // Key 5 of the first extension: an SDN key pointing at record 200, which has no number.
        Patch(p, KeysId, 4 * 16, "08 00 00 00 FF FF FF FF 11 00 00 C8 00 00 00 00");
        // Key 6: CO 200, which the grid tints.
        Patch(p, KeysId, 5 * 16, "03 00 00 C7 FF FF FF FF FF FF FF FF 00 00 00 00");
        // Record 250, beyond the key slots, gets a number: 598.
        Patch(p, ExtId, 249 * 80, "00 39 38 04");
    });
    const std::string first = GeneratedExtensionNumber(0);
    ProgramResult shown = Ctl({"show", "keys", first});
    ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
    std::vector<std::string> rows = Lines(shown.Out);
    // A heading and 36 keys, so the index is the key number. The damaged key still has its line,
    // and the keys after it are listed as usual.
    ASSERT_EQ(rows.size(), 37u);
    EXPECT_EQ(rows[5].rfind("5\tSDN\t", 0), 0u) << rows[5];
    EXPECT_NE(rows[5].find("\tdamaged: its second number cannot be decoded"), std::string::npos) << rows[5];
    EXPECT_EQ(rows[6], "6\tSingle CO\tCO 200\tRing tone 01\t\t\tinvalid: Param 1");

    const std::string keys = Sim->File("keys.xls");
    ProgramResult exported = Ctl({"export", "keys", keys});
    // One key that cannot be decoded stops the export as a whole: the message names it and no file
    // is left behind.
    EXPECT_EQ(exported.ExitCode, 3);
    EXPECT_NE(exported.Err.find("extension " + first + ", key 5: its second number cannot be decoded"),
              std::string::npos)
        << exported.Err;
    EXPECT_FALSE(std::ifstream(keys).good()) << "a file was written";

    // Setting a key replaces its record, so the damaged content need not be decoded first.
    ProgramResult mended = Ctl({"set-key", first, "5", "Conference"});
    EXPECT_EQ(mended.ExitCode, 0) << mended.Err;
    exported = Ctl({"export", "keys", keys});
    // Key 6 is still invalid here, yet the export succeeds: a value out of range can be written to
    // a cell, an undecodable one cannot.
    EXPECT_EQ(exported.ExitCode, 0) << exported.Err;
    // An extension without keys is only a note on the error output; the status stays 0.
    EXPECT_EQ(exported.Err, "Extension 598 has no keys: its record 250 lies beyond the 128 key slots of the PBX\n");
    ProgramResult none = Ctl({"show", "keys", "598"});
    EXPECT_EQ(none.ExitCode, 2);  // a wrong argument, like an extension the PBX does not have
    EXPECT_NE(none.Err.find("extension 598 has no keys"), std::string::npos) << none.Err;
}

}  // namespace

namespace {

// ---- a key number the direct form cannot hold

TEST_F(ImportPbxctl, KeysToAnExtensionTheDirectFormCannotHoldKeepTheReferenceForm) {
    Begin(4);
    const ByteString planId = Hex("21 03 02 00");
    Edit([&](TPbxProgramme& p) {
        // Plan entry 30: "8" and three more digits; entry 31: "812" and one. 8123
        // splits by entry 30, whose direct form holds two trailing digits.
        Patch(p, planId, 29 * 8, "01 38 FF FF 03");
        // Three digits, "812", then 01 for one more digit. Extension 8123 therefore fits both
        // entries: as 8 + 123 by entry 30 and as 812 + 3 by entry 31.
        Patch(p, planId, 30 * 8, "03 38 31 32 01");
        // Record 3 is extension 8123, stored under entry 31.
        Patch(p, ExtId, 2 * 80, "00 33 FF 1E");
        // Key 7 of the first extension: DSS to record 3, as the PBX stores it.
        Patch(p, KeysId, 6 * 16, "11 00 00 00 11 00 00 02 FF FF FF FF");
    });
    const std::string first = GeneratedExtensionNumber(0), second = GeneratedExtensionNumber(1);
    // The slot counts from 0 and the key from 1, so record(p, 0, 7) starts at the offset 6 * 16
    // patched above. Twelve bytes are returned, as many as the patch wrote.
    auto record = [](const TPbxProgramme& p, int slot, int b) {
        return p.Find(KeysId)->substr(static_cast<std::size_t>(TFlexButtons::RecordOffset(slot, b)), 12);
    };
    const ByteString dss = Hex("11 00 00 00 11 00 00 02 FF FF FF FF");

    ProgramResult copy = Ctl({"copy-keys", first, second});
    EXPECT_EQ(copy.ExitCode, 0) << copy.Err;
    // Here the number is typed as digits. Split by entry 30 it leaves 123, three digits where the
    // direct form holds two, so the key has to be stored by reference.
    ProgramResult set = Ctl({"set-key", second, "8", "DSS", "8123"});
    EXPECT_EQ(set.ExitCode, 0) << set.Err;
    TPbxProgramme p = StopSim();
    EXPECT_EQ(record(p, 1, 7), dss);
    // Only the two groups with the function and the record reference are compared; the four bytes
    // after them are left open for a key that was set and not copied.
    EXPECT_EQ(record(p, 1, 8).substr(0, 8), dss.substr(0, 8));
    StartSim();

    // A workbook round trip keeps the key, also when its row's label changes.
    const std::string keys = Sim->File("keys.xls");
    ASSERT_NO_FATAL_FAILURE(CtlOk({"export", "keys", keys}));
    {
        TWorkbook book;
        book.ReadFromFile(keys);
        // Row 7 is key 7 and column 5 its label. Changing only the label makes the import apply
        // this row, which would show up a DSS key rewritten in another form.
        for (std::size_t s = 0; s < book.SheetCount(); ++s)
            if (book.Sheet(s).Name() == first) book.Sheet(s).WriteText(7, 5, "Boss");
        book.WriteToFile(keys);
    }
    ProgramResult r = Ctl({"import", "keys", keys});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("Keys: 1 row applied"), std::string::npos) << r.Out;
    p = StopSim();
    // The key record must equal the patched bytes although its row was applied.
    EXPECT_EQ(record(p, 0, 7), dss);
    // Labels take 16 bytes each, so key 7 of the first extension starts at 96: the length byte 04,
    // then the text.
    EXPECT_EQ(p.Find(LabelsId)->substr(6 * 16, 5), Hex("04") + "Boss");
}

}  // namespace
