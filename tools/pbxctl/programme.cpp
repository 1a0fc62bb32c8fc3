#include "programme.h"

#include <cstdio>

#include "tables/ansi_codepage.h"
#include "tables/pbx_data_base.h"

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

}  // namespace pbxctl
