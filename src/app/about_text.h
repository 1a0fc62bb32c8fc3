#pragma once
// What the About box says: the program, its version and build date, where
// its settings live, and the libraries it is built on with their licences.
#include <string>
#include <vector>

namespace pbx {

struct TLibraryLicence {
    std::string Name;     // "Qt"
    std::string Licence;  // "LGPL-3.0"
    std::string Use;      // "windows and widgets"
};

// The libraries the desktop program links, with their licences; `qtVersion`
// is the Qt the program runs on ("6.4.2").
std::vector<TLibraryLicence> DesktopLibraries(const std::string& qtVersion);

// The About box's text, lines separated by "\n".
std::string AboutText(const std::string& version, const std::string& buildDate, const std::string& settings,
                      const std::vector<TLibraryLicence>& libraries);

}  // namespace pbx
