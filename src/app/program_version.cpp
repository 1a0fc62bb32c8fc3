#include "app/program_version.h"

#include <cstring>

#ifndef PBX_VERSION
#define PBX_VERSION "unknown"
#endif

namespace pbx {

std::string ProgramVersion() { return PBX_VERSION; }

std::string ProgramBuildDate() {
    // __DATE__ is "Mmm dd yyyy"; shown as yyyy-mm-dd, the same in every locale.
    static const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;
    const char* at = std::strstr(months, std::string(date, 3).c_str());
    const int month = at ? static_cast<int>(at - months) / 3 + 1 : 0;
    std::string day(date + 4, 2);
    if (day[0] == ' ') day[0] = '0';
    return std::string(date + 7, 4) + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" + day;
}

}  // namespace pbx
