/*
 * Writes a generated programme and a password to files, starts pbxsim on them and runs pbxctl
 * against the port it reports. The files are made once in the constructor, so Start can be called
 * again after Stop and go on from the same state file. Model and password file are passed alike to
 * both programs.
 */
#include "support/pbxctl_against_sim.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"
#include "support/paths.h"

namespace pbx::test {

ProgramResult RunPbxctl(int port, int model, const std::string& passwordFile, const std::vector<std::string>& command,
                        int timeoutMs) {
    std::vector<std::string> args{"--lan", "127.0.0.1:" + std::to_string(port), "--model", std::to_string(model),
                                  "--password-file", passwordFile};
    args.insert(args.end(), command.begin(), command.end());
    return RunProgram(ProgramPath("pbxctl"), args, timeoutMs);
}

TProgrammedSim::TProgrammedSim(const std::string& tag, int model, uint32_t seed, std::string password)
    : PbxModel(model), Pass(std::move(password)) {
    // The process id keeps test programs running at the same time from sharing files.
    BasePath = BinaryDir() + "/" + tag + "_" + std::to_string(::getpid());
    PasswordPath = BasePath + ".pw";
    StatePath = BasePath + ".state";
    std::ofstream(PasswordPath) << Pass << "\n";
    TPbxProgramme programme;
    for (auto& [id, image] : MakeProgrammeBlocks(model, seed)) programme.Set(id, image);
    programme.Save(StatePath);
}

TProgrammedSim::~TProgrammedSim() {
    // The log has to be printed before reset, which destroys the object that holds it.
    if (Sim && ::testing::Test::HasFailure()) std::fprintf(stderr, "pbxsim log:\n%s\n", Sim->Log().c_str());
    Sim.reset();
    for (const std::string& f : Files) std::remove(f.c_str());
    std::remove(PasswordPath.c_str());
    std::remove(StatePath.c_str());
}

bool TProgrammedSim::Start(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--model", std::to_string(PbxModel), "--password-file", PasswordPath,
                                  "--state", StatePath};
    args.insert(args.end(), extra.begin(), extra.end());
    Sim = std::make_unique<TSimProcess>(args);
    return Sim->Start();
}

// The process object is kept, so Log() still works after a stop; -1 means Start was never called.
int TProgrammedSim::Stop() { return Sim ? Sim->Stop() : -1; }

ProgramResult TProgrammedSim::Ctl(const std::vector<std::string>& command, int timeoutMs) {
    ProgramResult r = RunPbxctl(Port(), PbxModel, PasswordPath, command, timeoutMs);
    // A non-fatal check, so the caller still gets the result to examine.
    EXPECT_FALSE(r.TimedOut);
    return r;
}

std::string TProgrammedSim::File(const std::string& name) {
    // Only the path is recorded; the file need not exist when the destructor tries to remove it.
    Files.push_back(BasePath + "_" + name);
    return Files.back();
}

}  // namespace pbx::test
