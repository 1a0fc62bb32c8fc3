// The compound file through libgsf.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "workbook/biff.h"
#include "workbook/compound_storage.h"

namespace pbx::workbook_detail {

namespace {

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

struct TCompoundStorage::TImpl {
    GsfInput* Input = nullptr;
    GsfInfile* Ole = nullptr;
    ~TImpl() {
        if (Ole) g_object_unref(Ole);
        if (Input) g_object_unref(Input);
    }
    GsfInput* Child(const std::string& name) const { return gsf_infile_child_by_name(Ole, name.c_str()); }
};

TCompoundStorage::TCompoundStorage(const unsigned char* bytes, size_t size) : Impl(std::make_unique<TImpl>()) {
    if (RootHasSiblings(bytes, size))
        throw FormatError("the OLE2 compound file is damaged (its root directory entry has siblings)");
    QuietLibgsf();
    Impl->Input = gsf_input_memory_new(bytes, static_cast<gsf_off_t>(size), FALSE);
    GError* error = nullptr;
    Impl->Ole = gsf_infile_msole_new(Impl->Input, &error);
    if (!Impl->Ole) {
        std::string why = error && error->message ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw FormatError("the OLE2 compound file is damaged (" + why + ")");
    }
    if (error) g_error_free(error);
}

TCompoundStorage::~TCompoundStorage() = default;

std::vector<std::string> TCompoundStorage::StreamNames() const {
    std::vector<std::string> names;
    const int n = gsf_infile_num_children(Impl->Ole);
    for (int i = 0; i < n; ++i)
        if (const char* name = gsf_infile_name_by_index(Impl->Ole, i)) names.emplace_back(name);
    return names;
}

int64_t TCompoundStorage::StreamSize(const std::string& name) const {
    GsfInput* stream = Impl->Child(name);
    Unref stream_ref{stream};
    return stream ? static_cast<int64_t>(gsf_input_size(stream)) : -1;
}

bool TCompoundStorage::ReadStream(const std::string& name, char* out, size_t size) const {
    GsfInput* stream = Impl->Child(name);
    Unref stream_ref{stream};
    if (!stream) return false;
    size_t done = 0;
    while (done < size) {
        const size_t chunk = std::min<size_t>(size - done, 1 << 20);
        if (!gsf_input_read(stream, chunk, reinterpret_cast<guint8*>(out + done))) return false;
        done += chunk;
    }
    return true;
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

}  // namespace pbx::workbook_detail
