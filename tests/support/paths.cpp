/*
 * Returns folders fixed at compile time by build macros; ToolPath("pbxsim") ends in
 * /tools/pbxsim/pbxsim.
 */
#include "support/paths.h"

namespace pbx::test {
std::string TestDataDir() { return PBX_TEST_DATA_DIR; }
std::string BinaryDir() { return PBX_BINARY_DIR; }
std::string SourceDir() { return PBX_SOURCE_DIR; }
std::string ToolPath(const std::string& name) { return std::string(PBX_BINARY_DIR) + "/tools/" + name + "/" + name; }
}  // namespace pbx::test
