#pragma once
// The program's version and build date, as the About box shows them.
#include <string>

namespace pbx {

// "0.1": the project's version.
std::string ProgramVersion();
// The day this file was compiled ("2024-05-17").
std::string ProgramBuildDate();

}  // namespace pbx
