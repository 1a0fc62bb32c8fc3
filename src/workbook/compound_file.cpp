// The OLE2 compound file around the workbook stream (libgsf), and the file
// system side: reading a whole file, writing one atomically.
#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <strings.h>

#include "workbook/biff.h"

namespace pbx::workbook_detail {

namespace {

// Largest workbook stream read (the file size is limited before this).
constexpr gsf_off_t MaxStreamSize = gsf_off_t{512} << 20;

// Releases a GObject at the end of a scope.
struct Unref {
    void* object;
    ~Unref() {
        if (object) g_object_unref(object);
    }
};

// libgsf reports damage it finds as GLib warnings (and failed checks) on
// stderr; the reader turns damage into its own error, so these are not shown.
void QuietLibgsf() {
    static const bool done = [] {
        const GLogLevelFlags levels = static_cast<GLogLevelFlags>(
            G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        auto ignore = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
        g_log_set_handler("libgsf:msole", levels, ignore, nullptr);
        g_log_set_handler("libgsf", levels, ignore, nullptr);
        return true;
    }();
    (void)done;
}

std::string ErrnoText(int e) { return std::strerror(e); }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

ByteString ReadCompoundWorkbookStream(const void* data, size_t size) {
    static const unsigned char ole_magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size == 0) throw FormatError("the file is empty");
    if (size < 8 || std::memcmp(bytes, ole_magic, 8) != 0) {
        if (size >= 4 && bytes[0] == 'P' && bytes[1] == 'K')
            throw FormatError("it is a zip file (an Excel 2007 .xlsx workbook?), not an Excel 97 workbook");
        if (size >= 4 && bytes[0] == 0x09 && (bytes[1] == 0x00 || bytes[1] == 0x02 || bytes[1] == 0x04 || bytes[1] == 0x08))
            throw FormatError("it is an old Excel 2.x-5.0 file without compound file, not an Excel 97 workbook");
        throw FormatError("not an Excel 97 workbook (no OLE2 compound file)");
    }
    QuietLibgsf();
    GsfInput* input = gsf_input_memory_new(bytes, static_cast<gsf_off_t>(size), FALSE);
    Unref input_ref{input};
    GError* error = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    Unref ole_ref{ole};
    if (!ole) {
        std::string why = error && error->message ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw FormatError("the OLE2 compound file is damaged (" + why + ")");
    }
    if (error) g_error_free(error);

    // The BIFF8 stream is "Workbook"; Excel 5.0/95 (BIFF5) files have "Book".
    GsfInput* stream = nullptr;
    bool has_book = false;
    const int n = gsf_infile_num_children(ole);
    for (int i = 0; i < n && !stream; ++i) {
        const char* name = gsf_infile_name_by_index(ole, i);
        if (!name) continue;
        if (strcasecmp(name, "Workbook") == 0) stream = gsf_infile_child_by_index(ole, i);
        else if (strcasecmp(name, "Book") == 0) has_book = true;
    }
    Unref stream_ref{stream};
    if (!stream) {
        if (has_book)
            throw FormatError("it is an Excel 5.0/95 workbook (BIFF5); only Excel 97 and later (BIFF8) workbooks can be read");
        throw FormatError("the compound file holds no workbook stream (not an Excel workbook)");
    }
    const gsf_off_t stream_size = gsf_input_size(stream);
    if (stream_size < 0 || stream_size > MaxStreamSize) throw FormatError("the workbook stream is too large");
    if (stream_size > static_cast<gsf_off_t>(size) * 2 + 65536)
        throw FormatError("the compound file is damaged (the workbook stream is longer than the file)");
    ByteString out;
    out.resize(static_cast<size_t>(stream_size));
    size_t done = 0;
    while (done < out.size()) {
        const size_t chunk = std::min<size_t>(out.size() - done, 1 << 20);
        if (!gsf_input_read(stream, chunk, reinterpret_cast<guint8*>(&out[done])))
            throw FormatError("the compound file is damaged (the workbook stream cannot be read whole)");
        done += chunk;
    }
    return out;
}

ByteString BuildCompoundFile(const ByteString& stream) {
    QuietLibgsf();
    GsfOutput* memory = gsf_output_memory_new();
    Unref memory_ref{memory};
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    Unref ole_ref{ole};
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    Unref child_ref{child};
    if (!child) throw FormatError("the compound file cannot be built");
    const bool ok = gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data())) &&
                    gsf_output_close(child) && gsf_output_close(GSF_OUTPUT(ole));
    if (!ok) throw FormatError("the compound file cannot be built");
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    const gsf_off_t size = gsf_output_size(memory);
    if (!bytes || size <= 0) throw FormatError("the compound file cannot be built");
    return ByteString(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
}

void WriteFileAtomically(const std::string& path, const ByteString& bytes) {
    auto fail = [&](const std::string& why) -> void {
        throw EWorkbookError("Cannot write the workbook \"" + path + "\": " + why);
    };
    if (path.empty()) fail("no file name given");
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail("it is a folder");

    // A new file beside the target, never an existing one (O_EXCL).
    const std::string folder = FolderOf(path);
    std::random_device rd;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        temp = folder + "/.pbxprog-" + suffix + ".xls.tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) fail(ErrnoText(errno));
    }
    if (fd < 0) fail("no temporary file could be made in its folder");

    auto abandon = [&](int e) {
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        fail(ErrnoText(e));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno);
        }
        done += static_cast<size_t>(n);
    }
    // An existing file keeps its permissions.
    if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    if (fsync(fd) != 0) abandon(errno);
    const int rc = close(fd);
    fd = -1;
    if (rc != 0) abandon(errno);
    if (rename(temp.c_str(), path.c_str()) != 0) abandon(errno);
}

ByteString ReadWholeFile(const std::string& path, size_t max_size) {
    auto fail = [&](const std::string& why) -> void {
        throw EWorkbookError("Cannot read the workbook \"" + path + "\": " + why);
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(ErrnoText(errno));
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) fail(ErrnoText(errno));
    if (S_ISDIR(st.st_mode)) fail("it is a folder");
    if (static_cast<unsigned long long>(st.st_size) > max_size) fail("the file is too large for a workbook");
    ByteString out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (true) {
        if (done == out.size()) {
            if (out.size() >= max_size) break;
            out.resize(std::min(max_size, out.size() + 65536));
        }
        const ssize_t n = read(fd, &out[done], out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(ErrnoText(errno));
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return out;
}

}  // namespace pbx::workbook_detail
