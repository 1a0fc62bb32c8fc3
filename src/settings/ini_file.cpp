/*
 * Parses a settings file into sections held in memory, answers lookups and takes changes there,
 * and writes everything back on request. The constructor does all the reading from disk, and a
 * change is lost unless UpdateFile follows it. Reads and writes both search through Find and stop
 * at the first matching section and key, so with duplicates they agree on which one counts.
 */
#include "settings/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <strings.h>

#include "platform/file_ops.h"

namespace pbx {
namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool SameKey(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

std::optional<int> ParseInteger(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // A lone sign is not a number.
    if (i == t.size()) return std::nullopt;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        value = value * 10 + (t[i] - '0');
        // Stops long before the sum could overflow. 2147483648 itself passes because with a minus
        // it is the lowest int; the check after the sign refuses it as a positive number.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (t[0] == '-') value = -value;
    if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
    return static_cast<int>(value);
}

TIniFile::TIniFile(std::string fileName) : Name(std::move(fileName)) {
    std::ifstream in(Utf8Path(Name), std::ios::binary);
    if (!in) {
        // A missing file is no error: the object stays empty and FoundOnDisk stays false.
        if (errno == ENOENT) return;
        throw std::runtime_error("cannot read the settings file \"" + Name + "\": " + SystemErrorText(errno));
    }
    FoundOnDisk = true;
    std::string line;
    TSection* current = nullptr;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            Sections.push_back({t.substr(1, t.size() - 2), {}});
            // Taken anew after each push_back, since a growing vector can move its sections and
            // leave an older pointer dangling.
            current = &Sections.back();
            continue;
        }
        const auto eq = t.find('=');
        if (current == nullptr || eq == std::string::npos || t[0] == ';' || t[0] == '#') {
            if (current == nullptr) Preamble.push_back(line);
            continue;
        }
        // Splits at the first '=', so a value may contain more of them; blanks right after it stay
        // in the value.
        current->Keys.emplace_back(Trim(t.substr(0, eq)), t.substr(eq + 1));
    }
}

TIniFile::TSection* TIniFile::Find(const std::string& section) {
    for (auto& s : Sections)
        if (SameKey(s.Name, section)) return &s;
    return nullptr;
}

const TIniFile::TSection* TIniFile::Find(const std::string& section) const {
    // The other overload only searches and the result is const again, so one loop serves both.
    return const_cast<TIniFile*>(this)->Find(section);
}

std::optional<std::string> TIniFile::Read(const std::string& section, const std::string& key) const {
    if (const TSection* s = Find(section))
        for (const auto& [k, v] : s->Keys)
            if (SameKey(k, key)) return v;
    return std::nullopt;
}

std::vector<std::string> TIniFile::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    if (const TSection* s = Find(section))
        for (const auto& [k, v] : s->Keys) keys.push_back(k);
    return keys;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    return Read(section, key).value_or(def);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    TSection* s = Find(section);
    if (s == nullptr) {
        Sections.push_back({section, {}});
        s = &Sections.back();
    }
    // An existing key keeps its place and spelling; a new one goes to the end of its section.
    for (auto& [k, v] : s->Keys)
        if (SameKey(k, key)) {
            v = value;
            return;
        }
    s->Keys.emplace_back(key, value);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::UpdateFile() const {
    std::ostringstream out;
    for (const auto& line : Preamble) out << line << '\n';
    for (const auto& s : Sections) {
        out << '[' << s.Name << "]\n";
        for (const auto& [k, v] : s.Keys) out << k << '=' << v << '\n';
    }
    const std::string tmp = Name + ".tmp";
    const std::string text = out.str();
    auto fail = [&](const char* what) {
        // The reason is taken before RemoveFile can change errno.
        const std::string reason = SystemErrorText(errno);
        RemoveFile(tmp);
        throw std::runtime_error(std::string("cannot ") + what + " the settings file \"" + Name + "\": " + reason);
    };
    std::FILE* f = OpenFile(tmp, "wb");
    // fail always throws, so f is not null below.
    if (f == nullptr) fail("write");
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose is tested first so that the file is closed even after a short write; buffered data
    // may also fail to reach the disk only at this point.
    if (std::fclose(f) != 0 || !written) fail("write");
    if (!ReplaceByRename(tmp, Name)) fail("replace");  // Windows' own rename keeps an existing file
}

}  // namespace pbx
