#pragma once
// The command line as UTF-8 on every system. Windows hands a console program
// its arguments in the ANSI code page, where a file name such as "Zoë.xls"
// may not even be expressible; the wide command line holds them all. Its
// console shows UTF-8 once the program says so.
#include <string>
#include <vector>

namespace pbx {

class TProgramArguments {
public:
    TProgramArguments(int argc, char** argv);
    TProgramArguments(const TProgramArguments&) = delete;
    TProgramArguments& operator=(const TProgramArguments&) = delete;
    int Count() const { return static_cast<int>(Texts.size()); }
    // argv-style: Count() texts and a null pointer.
    char** Values() { return Pointers.data(); }

private:
    std::vector<std::string> Texts;
    std::vector<char*> Pointers;
};

// The texts themselves, from the platform's file.
std::vector<std::string> Utf8ArgumentTexts(int argc, char** argv);

// Console output taken as UTF-8 (Windows); nothing to do elsewhere.
void UseUtf8Console();

}  // namespace pbx
