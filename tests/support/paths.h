#pragma once
#include <string>

namespace pbx::test {
// Folder of the committed test data (tests/data).
std::string TestDataDir();
// The build folder (where the programs pbxsim and pbxctl are).
std::string BinaryDir();
// The source tree.
std::string SourceDir();
// Path of a program built in this tree, e.g. ToolPath("pbxsim").
std::string ToolPath(const std::string& name);
}  // namespace pbx::test
