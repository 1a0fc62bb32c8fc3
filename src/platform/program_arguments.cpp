/*
 * Keeps the argument texts and, for argv-style callers, null-ended pointers into their buffers.
 */
#include "platform/program_arguments.h"

namespace pbx {

TProgramArguments::TProgramArguments(int argc, char** argv) : Texts(Utf8ArgumentTexts(argc, argv)) {
    for (std::string& text : Texts) Pointers.push_back(text.data());
    Pointers.push_back(nullptr);
}

}  // namespace pbx
