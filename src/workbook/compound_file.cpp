// The checks around the compound file of a workbook (which stream, which
// kind of file it is not), and the file system side: reading a whole file,
// writing one atomically. The compound file itself is the platform's
// (compound_storage.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/file_ops.h"
#include "workbook/atomic_file.h"
#include "workbook/biff.h"
#include "workbook/compound_storage.h"

namespace pbx::workbook_detail {

namespace {

// Largest workbook stream read (the file size is limited before this).
constexpr int64_t MaxStreamSize = int64_t{512} << 20;

std::string ErrnoText(int e) { return SystemErrorText(e); }

// Stream names compare without regard to case, as in the compound file itself.
bool SameName(const std::string& a, const char* b) {
    // The lengths are compared first because std::equal takes its range from a alone; without the
    // test a longer a would read past the end of b.
    return a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// Narrows down in steps, each with its own message: the file's first bytes, the presence of a
// BIFF8 stream, the plausibility of its size, and only then the allocation and the read. A failure
// in these checks is a FormatError without the path, which this function does not know.
TBuffer ReadCompoundWorkbookStream(const void* data, size_t size) {
    static const unsigned char ole_magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size == 0) throw FormatError("the file is empty");
    // The size test must come first, since memcmp reads eight bytes. The two tests inside only
    // choose a better message; each branch ends in a throw.
    if (size < 8 || std::memcmp(bytes, ole_magic, 8) != 0) {
        if (size >= 4 && bytes[0] == 'P' && bytes[1] == 'K')
            throw FormatError("it is a zip file (an Excel 2007 .xlsx workbook?), not an Excel 97 workbook");
        if (size >= 4 && bytes[0] == 0x09 && (bytes[1] == 0x00 || bytes[1] == 0x02 || bytes[1] == 0x04 || bytes[1] == 0x08))
            throw FormatError("it is an old Excel 2.x-5.0 file without compound file, not an Excel 97 workbook");
        throw FormatError("not an Excel 97 workbook (no OLE2 compound file)");
    }
    const TCompoundStorage ole(bytes, size);

    // The BIFF8 stream is "Workbook"; Excel 5.0/95 (BIFF5) files have "Book".
    std::string stream;
    // "Book" is only noted and the search goes on, because a file may hold both streams and
    // "Workbook" must win in whichever order they are listed.
    bool has_book = false;
    for (const std::string& name : ole.StreamNames()) {
        if (SameName(name, "Workbook")) {
            stream = name;
            break;
        }
        if (SameName(name, "Book")) has_book = true;
    }
    if (stream.empty()) {
        if (has_book)
            throw FormatError("it is an Excel 5.0/95 workbook (BIFF5); only Excel 97 and later (BIFF8) workbooks can be read");
        throw FormatError("the compound file holds no workbook stream (not an Excel workbook)");
    }
    const int64_t stream_size = ole.StreamSize(stream);
    if (stream_size < 0 || stream_size > MaxStreamSize) throw FormatError("the workbook stream is too large");
    // Compares the size the directory claims with the file that has to hold it, before memory is
    // allocated for the claim. A file of 10,000 bytes may claim up to 85,536.
    if (stream_size > static_cast<int64_t>(size) * 2 + 65536)
        throw FormatError("the compound file is damaged (the workbook stream is longer than the file)");
    TBuffer out;
    out.size = static_cast<size_t>(stream_size);
    out.data.reset(new char[out.size]);
    if (!ole.ReadStream(stream, out.data.get(), out.size))
        throw FormatError("the compound file is damaged (the workbook stream cannot be read whole)");
    return out;
}

// The callback's FormatError is turned into the error type of ReplaceFileAtomically, so that a
// failure to build the content and a failure of the file system both reach the outer handler,
// which adds the path.
void WriteFileAtomically(const std::string& path, const std::function<void(FILE*)>& write) {
    try {
        ReplaceFileAtomically(path, ".xls.tmp", [&](FILE* file) {
            try {
                write(file);
            } catch (const FormatError& e) {
                throw EFileReplaceError(e.what());
            }
        });
    } catch (const EFileReplaceError& e) {
        throw EWorkbookError("Cannot write the workbook \"" + path + "\": " + e.what());
    }
}

TBuffer ReadWholeFile(const std::string& path, size_t max_size) {
    // Throws on each call. The code below relies on that and goes on after a call to fail without
    // a return.
    auto fail = [&](const std::string& why) -> void {
        throw EWorkbookError("Cannot read the workbook \"" + path + "\": " + why);
    };
    const int fd = OpenFileForReading(path);
    if (fd < 0) fail(errno == EISDIR ? std::string("it is a folder") : ErrnoText(errno));
    // Closes the descriptor on the normal return and when fail throws. It is declared after the
    // test of fd, so it never gets a negative one.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) fail(ErrnoText(errno));
    if (S_ISDIR(st.st_mode)) fail("it is a folder");
    if (!S_ISREG(st.st_mode)) fail("it is no regular file");
    if (static_cast<unsigned long long>(st.st_size) > max_size) fail("the file is too large for a workbook");
    TBuffer out;
    out.data.reset(new char[static_cast<size_t>(st.st_size) + 1]);
    // One byte more than the size, to notice a file that grew meanwhile.
    const size_t room = static_cast<size_t>(st.st_size) + 1;
    // read may deliver less than asked, so the loop goes on until the end of the file or a full
    // buffer. A file of 100 bytes has room for 101: stopping at 100 is the normal end, reaching
    // 101 means the file has grown.
    while (out.size < room) {
        const ssize_t n = read(fd, out.data.get() + out.size, room - out.size);
        if (n < 0) {
            // A signal interrupted the call before it read anything; the same read is tried again.
            if (errno == EINTR) continue;
            fail(ErrnoText(errno));
        }
        if (n == 0) break;
        out.size += static_cast<size_t>(n);
    }
    if (out.size == room) fail("the file changed while it was read");
    return out;
}

}  // namespace pbx::workbook_detail
