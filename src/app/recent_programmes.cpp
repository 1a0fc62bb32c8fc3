/*
 * Keeps file paths newest first, without repeats, and carries them to and from numbered keys of an
 * ini section.
 */
#include "app/recent_programmes.h"

#include <algorithm>

#include "settings/ini_file.h"

namespace pbx {

namespace {
std::string KeyOf(int i) { return "File" + std::to_string(i + 1); }
}  // namespace

void TRecentProgrammes::Load(const TIniFile& ini) {
    List.clear();
    for (int i = 0; i < MaxFiles; ++i) {
        const std::string path = ini.ReadString(Section, KeyOf(i), "");
        // Empty keys are skipped, so gaps close up, and a repeated path keeps its first, newer
        // place.
        if (!path.empty() && std::find(List.begin(), List.end(), path) == List.end()) List.push_back(path);
    }
}

// Without the empty values a list that got shorter would leave old paths behind for the next Load.
void TRecentProgrammes::Save(TIniFile& ini) const {
    for (int i = 0; i < MaxFiles; ++i)
        ini.WriteString(Section, KeyOf(i), i < static_cast<int>(List.size()) ? List[static_cast<std::size_t>(i)] : "");
}

void TRecentProgrammes::Add(const std::string& path) {
    Remove(path);
    List.insert(List.begin(), path);
    if (List.size() > static_cast<std::size_t>(MaxFiles)) List.resize(MaxFiles);
}

void TRecentProgrammes::Remove(const std::string& path) { List.erase(std::remove(List.begin(), List.end(), path), List.end()); }

}  // namespace pbx
