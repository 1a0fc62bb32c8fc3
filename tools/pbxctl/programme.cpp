#include "programme.h"

#include <cstdio>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_base.h"
#include "tables/pbx_data_dial_strings.h"
#include "workbook/kxtda_consts.h"

namespace pbxctl {

namespace {

// The display of a quiet read: shows nothing.
class NoDisplay : public pbx::TProgressDisplay {
public:
    void LineAdded(int, const std::string&, int) override {}
    void LineChanged(int, const std::string&, int) override {}
    void ProgressChanged(int, int) override {}
    void CloseButtonShown(bool) override {}
};

}  // namespace

Programme::Programme(Session& session) : Owner(session), List(session.Comm(), Registry) {
    try {
        pbx::SetAnsiCodePage(session.Options().CodePage);
    } catch (const std::exception&) {
        throw UsageError("unknown code page '" + session.Options().CodePage + "' (e.g. CP1252, CP1251, CP1250)");
    }
}

bool Programme::ReadAll(pbx::TProgressDisplay* display) {
    NoDisplay quiet;
    pbx::TProgressTracker tracker(&Owner.Comm(), display != nullptr ? display : &quiet);
    bool ok = List.ReadAll(tracker);
    if (!ok && !tracker.Lines().empty()) {
        const auto& last = tracker.Lines().back();
        if (last.Image == pbx::piBusy) tracker.FinishStep(false);
        FailedStep = last.Caption.substr(0, last.Caption.find(".."));
    }
    return ok;
}

void Programme::ReadAllOrThrow() {
    if (!ReadAll(nullptr)) throw CommandFailed("reading the PBX tables failed at: " + FailedStep);
}

TableSender::TableSender(Session& s) : Progress(stdout), Tracker(&s.Comm(), &Progress) {}

bool TableSender::Send(std::string_view caption, int transfers, pbx::TPbxBaseData& table) {
    Tracker.AddStep(std::string("Send ").append(caption), transfers, pbx::piBusy);
    bool ok = table.WriteToPBX();
    // A write that failed before its first transfer leaves the line busy.
    if (Tracker.Lines().back().Image == pbx::piBusy) Tracker.FinishStep(ok);
    // What went on the line: "Flex buttons: 1 of 304 records".
    std::string name(caption.substr(0, caption.find("..")));
    std::printf("%s\n", table.LastWrite.Describe(name).c_str());
    std::fflush(stdout);
    return ok;
}

pbx::TKeysSent TableSender::SendKeys(pbx::TTableRegistry& registry, const pbx::ByteString& originalStrings,
                                     const std::vector<pbx::ByteString>& originalKeys) {
    return pbx::SendKeysAndDialStrings(registry, originalStrings, originalKeys,
                                       [this](std::string_view caption, pbx::TPbxBaseData& table) {
                                           return Send(caption, 1, table);
                                       });
}

std::string KeysSentText(pbx::TKeysSent sent) {
    switch (sent) {
        case pbx::TKeysSent::Unchanged: return "nothing to send; the PBX keeps its keys and dial strings";
        case pbx::TKeysSent::Nothing: return "nothing was sent; the PBX keeps its keys and dial strings";
        case pbx::TKeysSent::KeysRefused:
            return "the PBX refused the keys and keeps its own; the new dial strings sent are used by no key";
        case pbx::TKeysSent::Partly:
            return "the keys were sent; emptying the dial strings they gave up failed (no key uses them)";
        case pbx::TKeysSent::All: return "sent";
    }
    return {};
}

int ImportSummary(const std::string& what, const pbx::TImportReport& report, bool tried, bool sent) {
    for (const std::string& line : report.Refused) std::fprintf(stderr, "%s\n", line.c_str());
    for (const std::string& line : report.SkippedNamed) std::fprintf(stderr, "Skipped %s\n", line.c_str());
    if (report.Skipped > static_cast<int>(report.SkippedNamed.size()))
        std::fprintf(stderr, "Skipped %d more sheet rows\n", report.Skipped - static_cast<int>(report.SkippedNamed.size()));
    std::string state = sent                ? "sent."
                        : tried             ? "NOT sent: the write failed; the PBX keeps what it held."
                        : report.AnyStored() ? "NOT sent."
                                             : "nothing to send; the PBX keeps what it held.";
    std::printf("%s: %s; %s\n", what.c_str(), report.Counts().c_str(), state.c_str());
    if (tried && !sent) return ExitNothingSent;
    if (!report.AnyRefused()) return 0;
    return sent ? ExitSentWithRefusals : ExitNothingSent;
}

}  // namespace pbxctl
