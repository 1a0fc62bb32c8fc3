/*
 * Sums up what a load did, as counts and as lines for the user. A TRowOutcome gathers the results
 * of one row's values, and AddTo then turns them into a counted row or a refusal line, so it
 * belongs after the row's last value and once per row.
 */
#include "views/import_report.h"

#include "views/count_text.h"

namespace pbx {

void TImportReport::Skip(std::string why) {
    ++Skipped;
    // Counting goes on past the limit: after 12 skips Skipped is 12 and SkippedNamed holds the
    // first 10.
    if (SkippedNamed.size() < MaxSkippedNamed) SkippedNamed.push_back(std::move(why));
}

std::string TImportReport::Counts() const {
    return CountText(Applied, "row applied", "rows applied") + ", " + std::to_string(Unchanged) + " unchanged, " +
           std::to_string(Refused.size()) + " refused, " + std::to_string(Skipped) + " skipped by the sheet rules";
}

void TRowOutcome::Refuse(const std::string& field, const std::string& text, const std::string& reason) {
    Refusals.push_back("the " + field + " '" + text + "' was refused (" + reason + ")");
}

void TRowOutcome::AddTo(TImportReport& report, const std::string& record) const {
    // Without a refusal, one stored value is enough for Applied, even when others were kept.
    if (Refusals.empty()) {
        (Stored.empty() ? report.Unchanged : report.Applied) += 1;
        return;
    }
    auto the = [](const std::vector<std::string>& fields) {
        std::vector<std::string> out;
        for (const std::string& f : fields) out.push_back("the " + f);
        return JoinAnd(out);
    };
    std::string line = record + ": ";
    for (std::size_t i = 0; i < Refusals.size(); ++i) line += (i ? "; " : "") + Refusals[i];
    if (!Stored.empty()) line += "; " + the(Stored) + (Stored.size() == 1 ? " was stored" : " were stored");
    if (!Kept.empty()) line += "; " + the(Kept) + (Kept.size() == 1 ? " was unchanged" : " were unchanged");
    report.Refused.push_back(line);
    // Such a row is not in Applied, so AnyStored needs this counter to see its stored values.
    if (!Stored.empty()) ++report.PartlyStored;
}

std::string JoinAnd(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // With three items, i = 1 adds a comma and i = 2, the last, adds " and ".
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

}  // namespace pbx
