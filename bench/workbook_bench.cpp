// Writes and reads a keys workbook of the largest PBX (1352 sheets, one per
// extension: the header row and 84 key rows of six cells) with our workbook
// module, and in the same run has python3-xlwt write and python3-xlrd read a
// workbook of the same shape, timed inside Python (start-up excluded).
// Goals: writing at least 50 times as fast as xlwt, reading at least 5 times
// as fast as xlrd.
//
//   build/bench/workbook_bench [repetitions]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "views/list_of_stringlist.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace {

using Clock = std::chrono::steady_clock;

// The sheet count, the row count and the function names are repeated as literals in the Python
// script (1352, range(1, 85) and its own list). A change here must be made there too, or the two
// sides time different workbooks.
constexpr int Sheets = 1352;
constexpr int Buttons = 84;
const char* const Functions[] = {"DSS", "One touch", "Single CO", "Call park", "Not stored", "Loop CO"};

// The same workbook in Python, with the same cells.
const char* const PythonScript = R"PY(
import sys, time, xlwt, xlrd
path = sys.argv[1]
functions = ["DSS", "One touch", "Single CO", "Call park", "Not stored", "Loop CO"]
header = "Btn,Function,Param1,Param2,Param3,Label".split(",")
t0, c0 = time.perf_counter(), time.process_time()
book = xlwt.Workbook(encoding="utf-8")
head = xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour gray25")
for s in range(1352):
    sheet = book.add_sheet(str(100 + s))
    for c, h in enumerate(header):
        sheet.write(0, c, h, head)
    for b in range(1, 85):
        sheet.write(b, 0, b)
        sheet.write(b, 1, functions[(b + s) % 6])
        sheet.write(b, 2, str(100 + (b * 7 + s) % 900))
        sheet.write(b, 3, "")
        sheet.write(b, 4, "")
        sheet.write(b, 5, "Key %d" % b)
book.save(path)
t1, c1 = time.perf_counter(), time.process_time()
book = xlrd.open_workbook(path)
cells = 0
for sheet in book.sheets():
    for r in range(sheet.nrows):
        for v in sheet.row_values(r):
            cells += 1
t2, c2 = time.perf_counter(), time.process_time()
print("%.6f %.6f %.6f %.6f %d" % (t1 - t0, t2 - t1, c1 - c0, c2 - c1, cells))
)PY";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The cell formulas mirror the Python loop one for one. For the last row of the last sheet, s =
// 1351 and b = 84: the sheet is named 1451, the function index is 1435 % 6 = 1 (One touch), and
// Param1 is 100 + 1939 % 900 = 239.
void WriteOurs(const std::string& path) {
    pbx::TWorkbook book;
    for (int s = 0; s < Sheets; ++s) {
        pbx::TWorksheet& sheet = book.AddSheet(std::to_string(100 + s));
        pbx::WriteHeaderRow(sheet, "Btn,Function,Param1,Param2,Param3,Label", 0);
        for (uint32_t b = 1; b <= Buttons; ++b) {
            sheet.WriteNumber(b, 0, b);
            sheet.WriteText(b, 1, Functions[(b + s) % 6]);
            sheet.WriteText(b, 2, std::to_string(100 + (b * 7 + s) % 900));
            sheet.WriteText(b, 3, "");
            sheet.WriteText(b, 4, "");
            sheet.WriteText(b, 5, "Key " + std::to_string(b));
        }
    }
    book.WriteToFile(path);
}

// Reads every sheet into rows of texts, as the keys import does.
size_t ReadOurs(const std::string& path) {
    pbx::TWorkbook book;
    book.ReadFromFile(path);
    size_t cells = 0;
    // One list serves all sheets, so the total relies on ReadSheet replacing the rows of the
    // previous sheet, not adding to them.
    pbx::TDoubleStringList rows;
    for (size_t s = 0; s < book.SheetCount(); ++s) {
        pbx::ReadSheet(book.Sheet(s), rows);
        // With six cells in each row, a sheet gives 85 x 6 = 510 cells and the workbook 1352 x 510
        // = 689520.
        for (size_t r = 0; r < rows.Count(); ++r) cells += rows.Row(r).size();
    }
    return cells;
}

// Runs the Python script; its output line, or "" when it failed.
std::string RunPython(const std::string& workbook, const std::string& out_file) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) _exit(126);
        // Only standard output goes to the file; Python's error messages still reach the terminal.
        dup2(out, 1);
        // With -c, Python sees the workbook path as sys.argv[1]. The argument list is variadic, so
        // its end needs a real null pointer, hence the cast.
        execl("/usr/bin/python3", "python3", "-c", PythonScript, workbook.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the stdio flush, which would otherwise print
        // the parent's buffered result lines a second time.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A missing interpreter (127), a failed import (Python exits with 1) and death by a signal all
    // end here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::ifstream in(out_file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Wall-clock and CPU seconds of this process.
struct Times {
    double wall = 0, cpu = 0;
};

// The steady clock's epoch is arbitrary, so only differences between two calls mean anything. The
// CPU figure covers all threads of this process.
Times Now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return {Seconds(Clock::now().time_since_epoch()), static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9};
}

// Takes a copy, so the caller's order stays. The list must not be empty; an even count gives the
// upper middle value, e.g. the third of four.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and is raised to 1, so the medians have at least one
    // sample.
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // mkdtemp writes the unique name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char folder[] = "/tmp/pbx-workbook-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string ours = std::string(folder) + "/ours.xls";
    const std::string theirs = std::string(folder) + "/xlwt.xls";

    std::vector<double> write_wall, write_cpu, read_wall, read_cpu;
    size_t cells = 0;
    for (int i = 0; i < reps; ++i) {
        const Times t0 = Now();
        WriteOurs(ours);
        // This reading both ends the write interval and starts the read interval.
        const Times t1 = Now();
        cells = ReadOurs(ours);
        const Times t2 = Now();
        write_wall.push_back(t1.wall - t0.wall);
        write_cpu.push_back(t1.cpu - t0.cpu);
        read_wall.push_back(t2.wall - t1.wall);
        read_cpu.push_back(t2.cpu - t1.cpu);
    }
    const double ww = Median(write_wall), wc = Median(write_cpu), rw = Median(read_wall), rc_ = Median(read_cpu);

    std::printf("keys workbook: %d sheets x (header + %d rows x 6 cells), file %ju bytes, %zu cells read\n", Sheets,
                Buttons, static_cast<uintmax_t>(std::filesystem::file_size(ours)), cells);
    std::printf("                    write wall   write cpu    read wall    read cpu\n");
    std::printf("ours (median of %d) %9.4f s  %9.4f s  %9.4f s  %9.4f s\n", reps, ww, wc, rw, rc_);

    // Python runs once, so its single times are compared with our medians.
    const std::string line = RunPython(theirs, std::string(folder) + "/python.txt");
    int rc = 0;
    if (line.empty()) {
        std::printf("python3-xlwt/xlrd: not available (/usr/bin/python3 with python3-xlwt and python3-xlrd)\n");
        rc = 1;
    } else {
        double pww = 0, prw = 0, pwc = 0, prc = 0;
        size_t py_cells = 0;
        // The script prints both wall times first and then both CPU times, while the table pairs
        // wall and CPU for each operation.
        std::istringstream(line) >> pww >> prw >> pwc >> prc >> py_cells;
        std::printf("xlwt / xlrd        %9.4f s  %9.4f s  %9.4f s  %9.4f s  (%zu cells)\n", pww, pwc, prw, prc, py_cells);
        // Our reader on xlwt's file, as a check that both wrote the same shape.
        std::printf("our reader on the xlwt file: %zu cells\n", ReadOurs(theirs));
        // Wall time alone decides the goals: 30 s against 0.5 s gives 60x, which passes for
        // writing. The CPU ratios are only printed.
        const double write_ratio = pww / ww, read_ratio = prw / rw;
        std::printf("write: %.1fx faster than xlwt (cpu %.1fx; goal 50x) %s\n", write_ratio, pwc / wc,
                    write_ratio >= 50 ? "OK" : "MISSED");
        std::printf("read:  %.1fx faster than xlrd (cpu %.1fx; goal 5x)  %s\n", read_ratio, prc / rc_,
                    read_ratio >= 5 ? "OK" : "MISSED");
        // Exit code 2 means a goal was missed, 1 that there was no comparison.
        if (write_ratio < 50 || read_ratio < 5) rc = 2;
    }
    std::error_code ec;
    // The error_code overload does not throw when removal fails, so the exit code still reports
    // the benchmark.
    std::filesystem::remove_all(folder, ec);
    return rc;
}
