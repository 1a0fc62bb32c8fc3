/*
 * Hands out the macros of the generated header as views, and builds the two longer texts from
 * those views.
 */
#include "app/program_version.h"

// Written at every build by cmake/version.cmake.
#include "pbx_version_info.h"

namespace pbx {

std::string_view ProgramVersion() { return PBX_VERSION; }

std::string_view ProgramRevision() { return PBX_REVISION; }

std::string_view ProgramBuildDate() { return PBX_BUILD_DATE; }

std::string ProgramVersionText() {
    // No separator is added: a revision such as "+12.g2d47fe6" brings its own plus sign.
    return std::string(ProgramVersion()) + std::string(ProgramRevision());
}

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + ProgramVersionText() + ", built " + std::string(ProgramBuildDate());
}

}  // namespace pbx
