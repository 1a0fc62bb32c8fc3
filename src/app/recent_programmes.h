#pragma once
// The programmes opened or saved last, newest first, kept in the settings
// file's own section "[Recent programmes]" as "File1" to "File8".
#include <string>
#include <vector>

namespace pbx {

class TIniFile;

class TRecentProgrammes {
public:
    static constexpr int MaxFiles = 8;
    static constexpr const char* Section = "Recent programmes";

    void Load(const TIniFile& ini);
    // Every key of the section is written (the unused ones empty).
    void Save(TIniFile& ini) const;
    // The file goes first; an earlier mention of it goes, the oldest past eight too.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& Files() const { return List; }

private:
    std::vector<std::string> List;
};

}  // namespace pbx
