#pragma once
// Small file and text helpers of the tests.
#include <string>
#include <vector>

namespace pbx::test {

// Every byte of a file; empty when it cannot be read.
std::string FileBytes(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace pbx::test
