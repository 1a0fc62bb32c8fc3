#pragma once
// The site going wrong at a step of a programme command, as the tests make
// it: the link dropped (pbxsim stopped), the PBX silent (pbxsim paused with
// its connection open), or Cancel pressed in the progress window.
#include <functional>
#include <memory>
#include <string>

namespace pbx {
class TDifferencesDialog;
class TInfoProgress;
}  // namespace pbx

namespace pbx::test {

class TProgrammedSim;

enum class TSiteFault { Drop, Silent, Cancel };

// Whether the progress window is in that step: "read" (past the extensions,
// before any write), "write" (the restore's writes and checks), "readback"
// (the read after them, past the extensions).
bool AtProgrammeStep(const std::string& step, const TInfoProgress& progress);

// Arms one fault at one step for as long as the test runs (a step never
// reached arms nothing in the next test): the destructor disarms it.
class TSiteFaults {
public:
    explicit TSiteFaults(TProgrammedSim& sim) : Sim(sim) {}
    ~TSiteFaults() { *Alive = false; }
    void Arm(const std::string& step, TSiteFault kind);
    // The next differences dialog, within this test: `act` runs on it.
    void OnDifferences(std::function<void(TDifferencesDialog&)> act);
    bool Fired() const { return *Done; }

private:
    TProgrammedSim& Sim;
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
    std::shared_ptr<bool> Done = std::make_shared<bool>(false);
};

}  // namespace pbx::test
