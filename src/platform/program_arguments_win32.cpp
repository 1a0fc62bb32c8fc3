// The arguments from the wide command line, split by the system's own rules.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/program_arguments.h"
#include "platform/text_win32.h"

namespace pbx {

std::vector<std::string> Utf8ArgumentTexts(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // Without the wide line (never seen), the ANSI arguments are all there is.
    if (!wide || count != argc) {
        if (wide) ::LocalFree(wide);
        return {argv, argv + argc};
    }
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return texts;
}

void UseUtf8Console() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
}

}  // namespace pbx
