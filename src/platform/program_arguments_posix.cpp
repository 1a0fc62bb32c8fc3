// The arguments as the system gives them: file names are bytes, and UTF-8 in
// a UTF-8 locale.
#include <string>
#include <vector>

#include "platform/program_arguments.h"

namespace pbx {

std::vector<std::string> Utf8ArgumentTexts(int argc, char** argv) { return {argv, argv + argc}; }

void UseUtf8Console() {}

}  // namespace pbx
