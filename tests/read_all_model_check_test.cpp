// The desktop program's read of every table, checked for a PBX of another
// model: the one request past the model's last key slot is no step of the
// read (a refusal of it, as a PBX of the model may answer, marks no line
// failed), and a PBX that answers it leaves no table held.
#include <gtest/gtest.h>

#include "app/Read_all.h"
#include "app/read_all_model_check.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/model_check.h"
#include "simulator/programme_generator.h"
#include "support/fake_comm.h"
#include "tables/table_registry.h"
#include "views/progress_tracker.h"

namespace pbx {
namespace {

struct TProbeCase {
    int Held;            // the model whose tables the PBX holds
    bool RefuseProbe;    // the PBX refuses the read past model 0's last key slot
    const char* Misfit;  // what the check says, empty when nothing
};

class ReadAllModelCheck : public testing::TestWithParam<TProbeCase> {};

TEST_P(ReadAllModelCheck, ProbesUnseenAndDropsTheTablesOfAnotherModel) {
    const TProbeCase& c = GetParam();
    test::TFakeComm comm(0);  // model 0: 128 key slots, read in two requests, then the probe
    comm.Store = MakeProgrammeBlocks(c.Held, 1);
    if (c.RefuseProbe) comm.Refuse(test::FakeOp::ReadBlock, TFlexButtons::BlockId, 3);
    TTableRegistry registry;
    TRAlist list(comm, registry);
    TProgressTracker tracker(&comm, nullptr);
    ASSERT_TRUE(list.ReadAllFresh(tracker)) << comm.Log();

    EXPECT_EQ(RejectWrongModel(list, comm), c.Misfit) << comm.Log();
    EXPECT_EQ(comm.Requests.back().First, 128) << "the check asks for the slot past the model's last";
    // The read's lines stay as the read left them.
    for (const auto& line : tracker.Lines()) EXPECT_EQ(line.Image, piDone) << line.Text;
    EXPECT_FALSE(tracker.CloseButtonVisible());
    EXPECT_EQ(comm.LastError, "");
    for (TPbxBaseData* table : list.AllTables()) {
        SCOPED_TRACE(list.TableName(table));
        if (*c.Misfit == '\0') {
            EXPECT_TRUE(list.IsRead(table));
            continue;
        }
        for (const ByteString& block : table->Blocks) EXPECT_TRUE(block.empty());
        EXPECT_EQ(list.ReadStateOf(table).State, TReadState::Failed);
        EXPECT_EQ(list.ReadStateOf(table).Reason, WrongModelText(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Model0, ReadAllModelCheck,
                         testing::Values(TProbeCase{0, true, ""}, TProbeCase{0, false, ""},
                                         TProbeCase{1, false, "the PBX holds key slot 129, the model has 128"}));

}  // namespace
}  // namespace pbx
