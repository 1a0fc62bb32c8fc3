#include "views/name_check.h"

#include "tables/codepage_check.h"
#include "tables/table_text.h"
#include "views/row_editor.h"

namespace pbx {

std::string NameForField(std::string_view utf8, size_t maxChars) {
    std::string name = LimitToField(utf8, maxChars);
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

std::string NameTextProblem(const std::string& utf8) {
    if (std::string why = CodePageTextProblem(utf8); !why.empty()) return why;
    // The UTF-8 bytes below 0x80 are the code page's: the control and blank checks hold for both.
    return ExactTextProblem(utf8);
}

}  // namespace pbx
