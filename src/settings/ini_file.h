#pragma once
// A plain ini file: "[Section]" lines and "Key=Value" lines. Reading keeps
// every section and key of the file, so saving one section writes the others
// back as they were. Keys are matched without regard to case, as on Windows.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pbx {

class TIniFile {
public:
    // Reads the file; a missing file gives an empty one. Throws
    // std::runtime_error naming the file when it exists but cannot be read.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return Name; }
    bool Existed() const { return FoundOnDisk; }

    std::optional<std::string> Read(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    // The keys of a section in file order; none when the section is missing.
    std::vector<std::string> Keys(const std::string& section) const;

    // Writes the whole file: into "NAME.tmp" first, then renamed over NAME, so a
    // failed save leaves the old file whole. Throws std::runtime_error naming
    // the file and the reason.
    void UpdateFile() const;

private:
    struct TSection {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Keys;
    };
    TSection* Find(const std::string& section);
    const TSection* Find(const std::string& section) const;

    std::string Name;
    bool FoundOnDisk = false;
    std::vector<std::string> Preamble;  // lines before the first section
    std::vector<TSection> Sections;
};

// The whole decimal number of a text (blanks around it allowed), nothing when
// it is none or out of the int range.
std::optional<int> ParseInteger(const std::string& text);

}  // namespace pbx
