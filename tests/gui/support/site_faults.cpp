/*
 * Arms faults that wait in the event loop until the progress window's lines show the wanted step,
 * then stop or pause the simulator or press Cancel. The waiting callbacks can outlive the object
 * that armed them, so they share its flags: once Alive is false they finish without touching the
 * simulator or a dialog.
 */
#include "support/site_faults.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>

#include "programme/qt/differences_view.h"
#include "support/gui_driver.h"
#include "support/pbxctl_against_sim.h"
#include "views/qt/Info_progress.h"

namespace pbx::test {

bool AtProgrammeStep(const std::string& step, const TInfoProgress& progress) {
    const QStringList lines = progress.Lines();
    const bool sent = !lines.filter(QRegularExpression("^Send ")).isEmpty();
    const bool checked = !lines.filter(QRegularExpression("^Check ")).isEmpty();
    const bool reading = lines.contains("Extensions. Ok") && !lines.contains("Flex buttons. Ok");
    if (step == "write") return sent && lines.filter(QRegularExpression("^Flex numbering")).isEmpty();
    // For "read" no Check line may be there yet, for "readback" one must be.
    return reading && checked == (step == "readback");
}

void TSiteFaults::Arm(const std::string& step, TSiteFault kind) {
    WhenProgress([step, alive = Alive](TInfoProgress& p) { return !*alive || AtProgrammeStep(step, p); },
                 [this, kind, alive = Alive, done = Done](TInfoProgress& p) {
                     if (!*alive) return;
                     *done = true;
                     if (kind == TSiteFault::Drop) Sim.Stop();
                     if (kind == TSiteFault::Silent) Sim.Pause();
                     if (kind == TSiteFault::Cancel) p.findChild<QPushButton*>("CancelBtn")->click();
                 });
}

void TSiteFaults::OnDifferences(std::function<void(TDifferencesDialog&)> act) {
    WhenReady([act = std::move(act), alive = Alive] {
        auto* dialog = qobject_cast<TDifferencesDialog*>(QApplication::activeModalWidget());
        // True when disarmed, which ends the polling; false while armed with no differences dialog
        // up.
        if (!*alive || dialog == nullptr) return !*alive;
        act(*dialog);
        return true;
    });
}

}  // namespace pbx::test
