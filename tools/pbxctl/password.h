#pragma once
#include <string>

#include "cli_options.h"

namespace pbxctl {

// The PBX password: from --password-file, else PBX_PASSWORD, else asked on the
// terminal without echo. Never from a plain argument. Throws UsageError when
// there is no way to get it.
std::string ObtainPassword(const CliOptions& options);

}  // namespace pbxctl
