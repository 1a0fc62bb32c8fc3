// The OLE2 compound file around the workbook stream (libgsf), and the file
// system side: reading a whole file, writing one atomically.
#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <strings.h>

#include "workbook/atomic_file.h"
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
        // Some of libgsf's warnings carry no domain; the program logs nothing
        // through GLib itself.
        const GLogLevelFlags plain = static_cast<GLogLevelFlags>(
            G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        g_log_set_handler(nullptr, plain, ignore, nullptr);
        return true;
    }();
    (void)done;
}

std::string ErrnoText(int e) { return std::strerror(e); }

uint32_t Le32At(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The root directory entry of a compound file has no siblings. libgsf reads
// siblings of the root without keeping them (and loses their memory), so such
// a file is refused before libgsf sees it.
bool RootHasSiblings(const unsigned char* bytes, size_t size) {
    if (size < 512) return false;
    const unsigned shift = bytes[0x1E] | (bytes[0x1F] << 8);
    if (shift != 9 && shift != 12) return false;  // libgsf refuses these itself
    const uint64_t sector = Le32At(bytes + 0x30);
    const uint64_t at = (sector + 1) << shift;
    if (sector >= 0xFFFFFFFAu || at + 128 > size) return false;
    const unsigned char* root = bytes + at;
    return Le32At(root + 0x44) != 0xFFFFFFFFu || Le32At(root + 0x48) != 0xFFFFFFFFu;
}

}  // namespace

TBuffer ReadCompoundWorkbookStream(const void* data, size_t size) {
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
    if (RootHasSiblings(bytes, size))
        throw FormatError("the OLE2 compound file is damaged (its root directory entry has siblings)");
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
    TBuffer out;
    out.size = static_cast<size_t>(stream_size);
    out.data.reset(new char[out.size]);
    size_t done = 0;
    while (done < out.size) {
        const size_t chunk = std::min<size_t>(out.size - done, 1 << 20);
        if (!gsf_input_read(stream, chunk, reinterpret_cast<guint8*>(out.data.get() + done)))
            throw FormatError("the compound file is damaged (the workbook stream cannot be read whole)");
        done += chunk;
    }
    return out;
}

void WriteCompoundFile(const ByteString& stream, FILE* file) {
    QuietLibgsf();
    // libgsf writes straight into the file: large workbooks cost no copying.
    GsfOutput* sink = gsf_output_stdio_new_FILE("workbook", file, TRUE);
    Unref sink_ref{sink};
    if (!sink) throw FormatError("the compound file cannot be built");
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    Unref ole_ref{ole};
    GsfOutput* child = ole ? gsf_outfile_new_child(ole, "Workbook", FALSE) : nullptr;
    Unref child_ref{child};
    if (!child) throw FormatError("the compound file cannot be built");
    errno = 0;
    bool ok = gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data())) &&
              gsf_output_close(child) && gsf_output_close(GSF_OUTPUT(ole));
    if (ok && !gsf_output_is_closed(sink)) ok = gsf_output_close(sink);
    if (!ok || std::ferror(file)) {
        const int e = errno;
        for (GsfOutput* o : {child, GSF_OUTPUT(ole), sink})
            if (const GError* error = gsf_output_error(o); error && error->message) throw FormatError(error->message);
        throw FormatError(e ? ErrnoText(e) : "the compound file cannot be written");
    }
}

ByteString BuildCompoundFile(const ByteString& stream) {
    // libgsf seeks back to write the header last, which a memory stream of the
    // C library cannot take; an unnamed temporary file can.
    FILE* file = std::tmpfile();
    if (!file) throw FormatError("no temporary file for the compound file: " + ErrnoText(errno));
    struct Closer {
        FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{file};
    WriteCompoundFile(stream, file);
    if (std::fseek(file, 0, SEEK_END) != 0) throw FormatError(ErrnoText(errno));
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) throw FormatError(ErrnoText(errno));
    ByteString out(static_cast<size_t>(size), '\0');
    if (std::fread(out.data(), 1, out.size(), file) != out.size()) throw FormatError(ErrnoText(errno));
    return out;
}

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
    if (!S_ISREG(st.st_mode)) fail("it is no regular file");
    if (static_cast<unsigned long long>(st.st_size) > max_size) fail("the file is too large for a workbook");
    TBuffer out;
    out.data.reset(new char[static_cast<size_t>(st.st_size) + 1]);
    // One byte more than the size, to notice a file that grew meanwhile.
    const size_t room = static_cast<size_t>(st.st_size) + 1;
    while (out.size < room) {
        const ssize_t n = read(fd, out.data.get() + out.size, room - out.size);
        if (n < 0) {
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
