/*
 * Carries a command's table reads and writes and turns their results into messages and exit
 * statuses. Programme reads the tables and throws a CommandFailed kind for a stop, a wrong model
 * or a dead link. TableSender writes tables one at a time through Send, which collects each
 * outcome; ImportSummary then weighs those outcomes against the rows the import refused.
 */
#include "programme.h"

#include <cstdio>
#include <limits>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/model_check.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_base.h"
#include "tables/pbx_data_dial_strings.h"
#include "workbook/kxtda_consts.h"

namespace pbxctl {

int StatusOf(pbx::TSendState state) {
    switch (state) {
        case pbx::TSendState::AllStored: return 0;
        case pbx::TSendState::NothingStored: return ExitNothingSent;
        case pbx::TSendState::Partly: return ExitPartly;
        case pbx::TSendState::Unknown: return ExitUnknown;
    }
    // Reached only by a value outside the enumerators, for which unknown is the cautious answer.
    return ExitUnknown;
}

// Registry refers to a member of Live, so Live has to stay declared before it.
Programme::Programme(Session& session) : Live(session.Comm()), Registry(Live.Registry), Owner(session) {
    try {
        pbx::SetAnsiCodePage(session.Options().CodePage);
    } catch (const std::exception&) {
        throw UsageError("unknown code page '" + session.Options().CodePage + "' (e.g. CP1252, CP1251, CP1250)");
    }
}

bool Programme::ReadAll(pbx::TProgressDisplay* display) {
    const bool ok = Live.Read({display, StopRequested});
    // Tested before the result is returned, so a stop by the user is not reported as a failed
    // read.
    if (Live.Stopped()) throw CommandStopped();
    return ok;
}

void Programme::ReadAllOrThrow() {
    if (ReadAll(nullptr)) return;
    // Comes before LinkFailed because a wrong model is the more precise cause and has its own exit
    // status.
    ThrowIfWrongModel("nothing was done");
    throw LinkFailed("reading the PBX tables failed at: " + Live.FailedTable());
}

void Programme::ThrowIfWrongModel(const std::string& nothing) const {
    if (Live.WrongModel())
        throw WrongModelFound(pbx::WrongModelText(Owner.Options().Model) + " (" + Live.WrongModelMisfit() + "); " + nothing);
}

// The Writing member counts as a write for the whole life of the sender, so WritingNow() stays
// true between two tables as well.
TableSender::TableSender(Session& s) : Progress(stdout), Tracker(&s.Comm(), &Progress), Stop(s.Comm(), StopRequested) {}

pbx::TTableOutcome TableSender::Send(std::string_view caption, pbx::TPbxBaseData& table,
                                     const std::vector<pbx::ByteString>& held) {
    // Cuts the caption at its first "..": "Flex buttons..." gives "Flex buttons". Without dots
    // find returns npos and the whole caption is kept.
    const std::string name(caption.substr(0, caption.find("..")));
    Tracker.AddStep("Send " + std::string(caption), std::numeric_limits<int>::max(), pbx::piBusy);
    pbx::TTableOutcome outcome = pbx::WriteTable(table, name, held, &Tracker);
    // A line no transfer finished (a write refused before it began, a stop) is finished here.
    if (Tracker.Lines().back().Image == pbx::piBusy) Tracker.FinishStep(outcome.State == pbx::TTableState::Stored);
    Progress.Flush();
    if (outcome.Acknowledged) {
        // What went on the line: "Flex buttons: 1 of 304 records".
        std::printf("%s\n", table.LastWrite.Describe(name).c_str());
    } else {
        std::fprintf(stderr, "pbxctl: %s\n", pbx::OutcomeText(outcome, HowToCheck).c_str());
    }
    std::fflush(stdout);
    // Failed writes are recorded too, since the overall state is worked out from this list.
    Done.push_back(outcome);
    return outcome;
}

void TableSender::SendKeys(pbx::TTableRegistry& registry, const pbx::ByteString& originalStrings,
                           const std::vector<pbx::ByteString>& originalKeys) {
    // Each write of the unit goes through Send and so gets its own progress line and entry in
    // Done. A refused plan throws before KeysSent is assigned.
    try {
        KeysSent = pbx::SendKeysUnit(registry, {originalKeys, originalStrings},
                                     [&](std::string_view caption, pbx::TPbxBaseData& table,
                                         const std::vector<pbx::ByteString>& held) { return Send(caption, table, held); });
    } catch (const pbx::EKeysPlanRefused& e) {
        throw ChangeRefused(std::string(e.what()) + "; nothing was sent");
    }
    for (const std::string& line : pbx::KeysUnitLines(*KeysSent, registry, "the send", "their new number"))
        std::fprintf(stderr, "pbxctl: %s\n", line.c_str());
}

pbx::TSendState TableSender::KeysState() const {
    // Without a completed SendKeys the state comes from the single table writes.
    if (!KeysSent) return pbx::OverallState(Done);
    // What the user sees of the keys: the numbers they dial.
    return pbx::KeysUnitState(*KeysSent);
}

int ImportSummary(const std::string& what, const pbx::TImportReport& report,
                  const std::vector<pbx::TTableOutcome>& outcomes, pbx::TSendState state) {
    for (const std::string& line : report.Refused) std::fprintf(stderr, "%s\n", line.c_str());
    for (const std::string& sheet : report.SkippedSheets)
        std::fprintf(stderr, "Skipped sheet \"%s\" (it belongs to the %s view)\n", sheet.c_str(), sheet.c_str());
    for (const std::string& line : report.SkippedNamed) std::fprintf(stderr, "Skipped %s\n", line.c_str());
    // Skipped includes the rows already named above: 5 skipped with 2 named prints "Skipped 3 more
    // sheet rows".
    if (report.Skipped > static_cast<int>(report.SkippedNamed.size()))
        std::fprintf(stderr, "Skipped %d more sheet rows\n", report.Skipped - static_cast<int>(report.SkippedNamed.size()));
    const bool tried = !outcomes.empty();
    std::string said;
    if (!tried) {
        said = report.AnyStored() ? "NOT sent." : "nothing to send; the PBX keeps what it held.";
    } else {
        switch (state) {
            case pbx::TSendState::AllStored: said = "sent."; break;
            case pbx::TSendState::NothingStored: said = "NOT stored: the PBX holds what it held (see above)."; break;
            case pbx::TSendState::Partly: said = "partly stored (see above for what the PBX holds)."; break;
            case pbx::TSendState::Unknown: said = "what the PBX holds is unknown (see above)."; break;
        }
    }
    std::printf("%s: %s; %s\n", what.c_str(), report.Counts().c_str(), said.c_str());
    // A send that fell short decides the status first. After a complete send, refused rows still
    // turn the result into ExitPartly; with no write tried they give ExitNothingSent.
    if (tried && state != pbx::TSendState::AllStored) return StatusOf(state);
    if (!report.AnyRefused()) return 0;
    return tried ? ExitPartly : ExitNothingSent;
}

}  // namespace pbxctl
