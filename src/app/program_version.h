#pragma once
// Which pbxprog this is: the release, the sources it was built from and the day
// of the build. The three programs print it for --version, the About box shows
// it and programme files record it, so that a support call can start from it.
#include <string>
#include <string_view>

namespace pbx {

// The release the project names ("0.9.0").
std::string_view ProgramVersion();

// What git said of the sources at build time: the commits since the version
// last changed, the commit and "-dirty" for uncommitted changes
// ("+12.g2d47fe6-dirty"). Empty when built from a source archive.
std::string_view ProgramRevision();

// The day of the build, "YYYY-MM-DD" (UTC; SOURCE_DATE_EPOCH when set).
std::string_view ProgramBuildDate();

// The release with the revision when there is one: "0.9.0+12.g2d47fe6".
std::string ProgramVersionText();

// What --version prints: "pbxctl 0.9.0+12.g2d47fe6, built 2025-01-31".
std::string VersionLine(std::string_view program);

}  // namespace pbx
