#pragma once
// Real workbook readers and writers the workbook tests compare with: Debian's
// python3-xlrd and python3-xlwt (through /usr/bin/python3) and SheetJS (npm
// package xlsx in tests/js/node_modules, installed by scripts/lib/test-tools.sh).
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace pbx::test {

struct PeerRun {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Why the Python peers cannot run ("" when they can).
std::string PythonPeersMissing();
// Why SheetJS cannot run ("" when it can).
std::string SheetJSMissing();

// /usr/bin/python3 -c script args...
PeerRun RunPython(const std::string& script, const std::vector<std::string>& args);
// node tests/js/<script> args...
PeerRun RunNode(const std::string& script, const std::vector<std::string>& args);

// Python scripts of the peers.
// xlrd: argv[1] = file; prints JSON [{"name", "rows", "header"}] where rows hold
// strings (text), numbers, null (blank) and {"date": "YYYY-MM-DD"}, and header
// holds [bold, [r, g, b], fill pattern] of each cell of row 0.
extern const char* const XlrdDumpScript;
// xlwt: argv[1] = folder; writes the workbooks of the reading cases there, each
// with a .json beside it in the fixtures' form.
extern const char* const XlwtCasesScript;

}  // namespace pbx::test
