/*
 * Reads a simulated PBX's tables with TRAlist::ReadAll, either over the loopback port or from an
 * engine inside the test process. ReadAll runs on a comm that is already connected, so both
 * set-ups log in first. TPbxTables throws on failure, while the two functions report through test
 * assertions.
 */
#include "support/read_tables.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "simulator/PbxProgramme.h"
#include "support/engine_link.h"
#include "views/progress_tracker.h"

namespace pbx::test {

// List takes Comm and Registry, so those members must stay declared before it: members are
// constructed in declaration order.
TPbxTables::TPbxTables(int model, int port, const std::string& password) : List(Comm, Registry) {
    Comm.PbxModel = model;
    Comm.IpAddress = "127.0.0.1";
    Comm.IpPort = port;
    if (Comm.Connect(password, chLan) != crConnected) throw std::runtime_error("cannot log in to pbxsim");
    NoProgress progress;
    bool ok = List.ReadAll(progress);
    // Disconnecting before ok is tested closes the connection after a failed read too.
    Comm.Disconnect();
    if (!ok) throw std::runtime_error("reading the tables from pbxsim failed");
}

void ReadAllSevenTables(TKXTDAcomm& comm, TRAlist& list) {
    TProgressTracker progress(&comm, nullptr);
    const bool read = list.ReadAll(progress);
    std::string lines;
    for (const auto& line : progress.Lines()) lines += line.Caption + " " + line.Text + "\n";
    ASSERT_TRUE(read) << lines;
    ASSERT_EQ(progress.Lines().size(), 7u);
    for (const auto& line : progress.Lines()) EXPECT_EQ(line.Image, piDone) << line.Caption;
}

uint64_t FramesBeforeWrites(int model, const std::string& statePath, const std::string& password, int readAlls) {
    TPbxEngineSettings settings;
    settings.Model = model;
    settings.Password = password;
    TInProcessPbx pbx(settings, TPbxProgramme::Load(statePath));
    TKXTDAcomm comm;
    comm.PbxModel = model;
    pbx.Install(comm);
    EXPECT_EQ(comm.Connect(password, 0), crConnected);
    TTableRegistry registry;
    TRAlist list(comm, registry);
    NoProgress quiet;
    // Each pass adds its frames to the returned count.
    for (int i = 0; i < readAlls; ++i) EXPECT_TRUE(list.ReadAll(quiet));
    pbx.Settle();
    return pbx.WithEngine([](TPbxEngine& e) { return e.FramesReceived(); });
}

}  // namespace pbx::test
