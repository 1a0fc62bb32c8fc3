/*
 * Reads whole files byte for byte and splits text at newlines through standard streams.
 */
#include "support/file_text.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace pbx::test {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final newline adds no empty line: "a\n" and "a" both give one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace pbx::test
