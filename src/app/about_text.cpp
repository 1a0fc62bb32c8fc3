/*
 * Builds the About box's text from the version, the build date, the settings text and a list of
 * libraries, which DesktopLibraries chooses by platform when the program is compiled.
 */
#include "app/about_text.h"

namespace pbx {

std::vector<TLibraryLicence> DesktopLibraries(const std::string& qtVersion) {
#ifdef _WIN32
    // Workbooks, code pages and the stored password go through Windows' own
    // calls (ole32, the code-page calls, the user's data protection).
    return {
        {"Qt " + qtVersion, "LGPL-3.0", "windows and widgets"},
        {"libsodium", "ISC", "the programme files' checksums"},
    };
#endif
    // Reached only outside Windows, where the return above has already ended the function.
    return {
        {"Qt " + qtVersion, "LGPL-3.0", "windows and widgets"},
        {"libgsf", "LGPL-2.1", "Excel 97 workbooks (OLE2 files)"},
        {"GLib", "LGPL-2.1", "used by libgsf and libsecret"},
        {"libsodium", "ISC", "the stored password's encryption"},
        {"libsecret", "LGPL-2.1", "the desktop keyring"},
        {"GNU C Library (iconv)", "LGPL-2.1", "code pages of names"},
    };
}

std::string AboutText(const std::string& version, const std::string& buildDate, const std::string& settings,
                      const std::vector<TLibraryLicence>& libraries) {
    std::string text = "pbxprog " + version + " (built " + buildDate + ")\n" +
                       "A programming tool for KX-TDA, KX-TDE and KX-NCP telephone exchanges.\n\n" + settings +
                       "\n\nBuilt on:";
    // Each library adds one indented line, such as "libgsf (LGPL-2.1): Excel 97 workbooks (OLE2
    // files)"; an empty list leaves "Built on:" as the last line.
    for (const TLibraryLicence& l : libraries) text += "\n  " + l.Name + " (" + l.Licence + "): " + l.Use;
    return text;
}

}  // namespace pbx
