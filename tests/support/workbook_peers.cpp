/*
 * Runs other spreadsheet libraries, xlrd and xlwt under Python and SheetJS under node, as peers
 * for the workbook tests. A test first asks whether its peer is missing: an empty answer means it
 * can run, otherwise the text says why not. The runs go through RunProgram, and the two scripts at
 * the end are Python source for RunPython, with their file or folder as the first argument.
 */
#include "support/workbook_peers.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/run_program.h"

namespace pbx::test {

namespace {

const char* const Python = "/usr/bin/python3";

// Runs a peer without a shell; a slow peer (SheetJS under a loaded machine)
// gets a generous time-out.
PeerRun Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    // A peer that cannot be started does not throw to the caller: the reason goes to err, and
    // exit_code keeps its initial value.
    PeerRun result;
    try {
        // argv[0] is the program's path and only the rest are passed as arguments, since
        // RunProgram puts the path in front itself.
        const ProgramResult r = RunProgram(argv[0], {argv.begin() + 1, argv.end()}, 300000, env);
        result.exit_code = r.ExitCode;
        result.out = r.Out;
        result.err = r.TimedOut ? r.Err + "\n(timed out)" : r.Err;
    } catch (const std::exception& e) {
        result.err = e.what();
    }
    return result;
}

std::string NodeProgram() {
    // Fixed places are tried in order instead of searching PATH. An empty result means that none
    // of them is executable.
    for (const char* p : {"/usr/bin/node", "/usr/local/bin/node", "/usr/bin/nodejs"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

std::string JsFolder() { return SourceDir() + "/tests/js"; }

// A peer may be missing on a developer's machine (the test is skipped), but
// not where scripts/test installed them: there a missing peer fails the test.
std::string Missing(std::string why) {
    // The variable counts as set whatever its value, even an empty one.
    if (!why.empty() && std::getenv("PBX_REQUIRE_PEERS") != nullptr)
        ADD_FAILURE() << why << " (PBX_REQUIRE_PEERS is set: scripts/test installs every peer)";
    // The reason is returned even after the failure was recorded, so the caller still knows not to
    // use the peer.
    return why;
}

std::string PythonMissingWhy() {
    if (access(Python, X_OK) != 0) return "/usr/bin/python3 is not installed";
    // Importing both modules in one run tests the interpreter that the scripts will use; the
    // import error in r.err says which one is absent.
    const PeerRun r = Run({Python, "-c", "import xlrd, xlwt"});
    if (r.exit_code != 0) return "python3-xlrd or python3-xlwt is not installed: " + r.err;
    return {};
}

std::string SheetJSMissingWhy() {
    if (NodeProgram().empty()) return "node is not installed";
    // Looks only for the installed package's file, without starting node.
    if (!std::filesystem::exists(JsFolder() + "/node_modules/xlsx/package.json"))
        return "SheetJS is not installed in tests/js/node_modules (run scripts/lib/test-tools.sh)";
    return {};
}

}  // namespace

std::string PythonPeersMissing() { return Missing(PythonMissingWhy()); }

std::string SheetJSMissing() { return Missing(SheetJSMissingWhy()); }

PeerRun RunPython(const std::string& script, const std::vector<std::string>& args) {
    // With -c, Python puts the arguments after the script into sys.argv from index 1 on.
    std::vector<std::string> argv = {Python, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

PeerRun RunNode(const std::string& script, const std::vector<std::string>& args) {
    // Unlike RunPython, this takes the name of a file in the tests/js folder, not source text.
    // Without node the program path is empty, so SheetJSMissing should be asked first.
    std::vector<std::string> argv = {NodeProgram(), JsFolder() + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    // NODE_PATH lets the scripts load the packages in this folder whatever the working directory
    // is.
    return Run(argv, {"NODE_PATH=" + JsFolder() + "/node_modules"});
}

// Prints one JSON list with each sheet's name, rows and header format. Dates take the {"date":
// "YYYY-MM-DD"} form that ExpectReadAsJsonSays reads, but numbers stay JSON numbers and other
// cells become null. formatting_info is needed for the fonts and colours of the first row, and
// ragged_rows lets each row keep its own length instead of being padded to the widest.
const char* const XlrdDumpScript = R"PY(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, ragged_rows=True)
out = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                row.append(cell.value)
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                row.append(cell.value)
            elif cell.ctype == xlrd.XL_CELL_DATE:
                y, m, d = xlrd.xldate_as_tuple(cell.value, book.datemode)[:3]
                row.append({"date": "%04d-%02d-%02d" % (y, m, d)})
            else:
                row.append(None)
        rows.append(row)
    header = []
    if sheet.nrows:
        for c in range(sheet.row_len(0)):
            xf = book.xf_list[sheet.cell_xf_index(0, c)]
            font = book.font_list[xf.font_index]
            rgb = book.colour_map.get(xf.background.pattern_colour_index)
            header.append([bool(font.bold), list(rgb) if rgb else None, xf.background.fill_pattern])
    out.append({"name": sheet.name, "rows": rows, "header": header})
json.dump(out, sys.stdout, ensure_ascii=False)
)PY";

// Writes each workbook together with a JSON file of the texts a reader must give, in the form
// ExpectReadAsJsonSays takes. Whole numbers are expected without a decimal point and others as
// Python's repr: 1 gives "1", 2.5 gives "2.5" and 1e-05 gives "1e-05". The data fills rows 0 to
// 10, so the cell written in row 12 leaves row 11 empty, which is the [] added to the expected
// rows. On the second sheet a lone cell in column 2 is expected after two empty texts.
const char* const XlwtCasesScript = R"PY(
import sys, os, json, xlwt
folder = sys.argv[1]

def save(book, name, sheets):
    book.save(os.path.join(folder, name + ".xls"))
    with open(os.path.join(folder, name + ".json"), "w", encoding="utf-8") as f:
        json.dump({"file": name + ".xls", "sheets": sheets}, f, ensure_ascii=False)

# Texts, numbers, blank and missing cells, a formula, long shared strings.
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Extensions")
long_narrow = "".join("n%05d " % i for i in range(1500))        # 10500 characters, 8-bit
long_wide = "\u260e" + "".join("w\u00e9\u4e2d%04d" % i for i in range(1700))  # UTF-16, past 8224 bytes
data = [
    ["#", "Extension", "Name", "COS"],
    [1, "101", "Reception", 1],
    ["2", 2.5, "Caf\u00e9 M\u00fcller \u260e", None],
    ["3", "103", "One cell short"],
    ["4", xlwt.Formula("1+2"), "Formula", "1"],
    [],
    ["2", "202", "Last wins", "5"],
    ["0", "100", "Zero", "1"],
    ["6", "106", long_narrow, "1"],
    ["7", "107", long_wide, "1"],
    [-1, 1e-05, 0.1, 123456789012],
]
expected = []
for r, row in enumerate(data):
    exp = []
    for c, v in enumerate(row):
        if v is None:
            sheet.write(r, c)            # a BLANK cell
            exp.append("")
        elif isinstance(v, xlwt.ExcelFormula.Formula):
            sheet.write(r, c, v)         # xlwt stores no result: an empty text
            exp.append("")
        else:
            sheet.write(r, c, v)
            exp.append(v if isinstance(v, str) else (str(int(v)) if float(v).is_integer() else repr(v)))
    expected.append(exp)
bold = xlwt.easyxf("font: bold on")
sheet.write(12, 1, "after a gap", bold)
expected += [[], ["", "after a gap"]]
other = book.add_sheet("Second")
other.write(0, 2, "c")
save(book, "xlwt_cases", [{"name": "Extensions", "rows": expected},
                          {"name": "Second", "rows": [["", "", "c"]]}])

# 1352 sheets, as a keys workbook of the largest PBX has.
book = xlwt.Workbook(encoding="utf-8")
sheets = []
for i in range(1352):
    s = book.add_sheet(str(1000 + i))
    s.write(0, 0, "Btn")
    s.write(1, 0, i + 1)
    s.write(1, 1, "DSS")
    sheets.append({"name": str(1000 + i), "rows": [["Btn"], [str(i + 1), "DSS"]]})
save(book, "xlwt_1352_sheets", sheets)
)PY";

}  // namespace pbx::test
