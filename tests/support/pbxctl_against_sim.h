#pragma once
// pbxctl run against the simulated PBX over loopback TCP: the command line
// that reaches it, and pbxsim serving a generated programme from a state
// file behind a password file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace pbx::test {

// pbxctl --lan 127.0.0.1:PORT --model N --password-file F command...
ProgramResult RunPbxctl(int port, int model, const std::string& passwordFile, const std::vector<std::string>& command,
                        int timeoutMs);

// pbxsim serving the programme MakeProgrammeBlocks(model, seed) from a state
// file, with the password in a password file; both files (and those handed
// out by File) live beside each other in the build folder and are removed
// when the object goes away. When the test has failed by then, pbxsim's log
// is printed on standard error.
class TProgrammedSim {
public:
    // tag names the files: BUILD/TAG_PID.pw, .state, _NAME.
    TProgrammedSim(const std::string& tag, int model, uint32_t seed, std::string password);
    ~TProgrammedSim();
    TProgrammedSim(const TProgrammedSim&) = delete;
    TProgrammedSim& operator=(const TProgrammedSim&) = delete;

    // Starts pbxsim on the state file (again after Stop), with extra
    // arguments such as faults; false with the reason in Error().
    bool Start(const std::vector<std::string>& extra = {});
    // Stops pbxsim, which saves the programme to the state file; its exit status.
    int Stop();
    // The PBX silent with its connection open (SIGSTOP), and answering again.
    void Pause() { if (Sim) Sim->Pause(); }
    void Resume() { if (Sim) Sim->Resume(); }
    // Runs pbxctl against it with the password file; fails the test when
    // pbxctl had to be killed after timeoutMs.
    ProgramResult Ctl(const std::vector<std::string>& command, int timeoutMs = 20000);

    int Port() const { return Sim ? Sim->Port() : 0; }
    std::string Error() const { return Sim ? Sim->Error() : ""; }
    std::string Log() const { return Sim ? Sim->Log() : ""; }
    int Model() const { return PbxModel; }
    const std::string& Password() const { return Pass; }
    const std::string& Base() const { return BasePath; }
    const std::string& PasswordFile() const { return PasswordPath; }
    const std::string& StateFile() const { return StatePath; }
    // A file path BASE_NAME, removed with the others.
    std::string File(const std::string& name);

private:
    int PbxModel;
    std::string Pass;
    std::string BasePath, PasswordPath, StatePath;
    std::vector<std::string> Files;
    std::unique_ptr<TSimProcess> Sim;
};

}  // namespace pbx::test
