#pragma once
// Whether the desktop program runs installed or from a folder of its own. A
// program in a folder of its own keeps its settings beside itself
// ("pbxprog.ini"), so that the folder can be carried around; an installed one
// keeps them, and "debug.txt", in the user's configuration folder and never
// writes beside itself.
#include <string>

namespace pbx {

// True for a folder the user cannot write, a folder below /usr or /opt (on
// Windows below Program Files: a package owns it, even when root or an
// administrator could write there), and installFolder, the folder the build
// installs its programs into (may be empty).
bool IsInstalledProgramFolder(const std::string& folder, bool writable, const std::string& installFolder);

}  // namespace pbx
