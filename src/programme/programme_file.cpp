/*
 * Turns a TProgrammeFile into a tagged byte image closed by a hash, and back, and moves such
 * images to and from disk. Encoding writes magic, version and fields, then hashes all of that into
 * the closing field; decoding checks magic, version and hash before it parses a single field.
 * Loading vets the opened file through TOpenFile and decodes its mapped bytes, or a read copy when
 * mapping fails. Saving encodes first and then hands the finished image to the atomic replacement.
 * Failures detected here are thrown as EProgrammeFileError.
 */
#include "programme/programme_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/program_version.h"
#include "platform/file_ops.h"
#include "protocol/message_codec.h"
#include "workbook/atomic_file.h"

namespace pbx {

namespace {

constexpr char kMagic[] = "PBXPROG\x1A";
// The literal's terminating NUL makes kMagic nine bytes long; using sizeof would write and compare
// one byte too many.
constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kHeaderSize = kMagicSize + 4;
constexpr std::size_t kHashSize = 32;
// Tag and length (8) plus the digest (32) make 40, so the shortest image the decoder takes is 12 +
// 40 = 52 bytes, a programme without any field.
constexpr std::size_t kTrailerSize = 8 + kHashSize;
// A file larger than this is not one of ours (the largest programme is about 3.3 MB).
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

// The cast matters where char is signed: 0xFF would otherwise widen to -1 and spoil the shifts and
// comparisons of the callers.
uint8_t ByteOf(std::string_view in, std::size_t pos) { return static_cast<uint8_t>(in[pos]); }

// The caller makes sure that four bytes are there from pos on. Each byte is widened to 32 unsigned
// bits before its shift, so a top byte of 0x80 or more does not run into an int's sign bit. Bytes
// 00 00 01 04 give 260.
uint32_t GetLong(std::string_view in, std::size_t pos) {
    return (uint32_t{ByteOf(in, pos)} << 24) | (uint32_t{ByteOf(in, pos + 1)} << 16) |
           (uint32_t{ByteOf(in, pos + 2)} << 8) | uint32_t{ByteOf(in, pos + 3)};
}

void PutLong(ByteString& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The tag must have at least four characters, as exactly four are copied from it. The size is
// tested before the cast to 32 bits, which would otherwise cut it and leave a length that
// disagrees with the value.
void PutField(ByteString& out, const char* tag, const ByteString& value) {
    if (value.size() > 0xFFFFFFFFu) throw EProgrammeFileError(std::string("the field ") + tag + " is too large to store");
    out.append(tag, 4);
    PutLong(out, static_cast<uint32_t>(value.size()));
    out += value;
}

ByteString Hash(std::string_view bytes, std::size_t count) {
    // Initialised once, on the first hash; sodium_init returns 1 when the library was already set
    // up, so anything from 0 up counts as success.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw EProgrammeFileError("the hash library (libsodium) could not be initialised");
    unsigned char digest[kHashSize];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), count, nullptr, 0);
    return ByteString(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string ErrnoText(int e) { return SystemErrorText(e); }

}  // namespace

// The pointer leads into Blocks itself: it holds until that entry is erased or the TProgrammeFile
// goes.
const ByteString* TProgrammeFile::Find(const ByteString& id) const {
    auto it = Blocks.find(id);
    return it == Blocks.end() ? nullptr : &it->second;
}

bool LooksLikeProgrammeFile(const ByteString& bytes) {
    return bytes.size() >= kMagicSize && bytes.compare(0, kMagicSize, kMagic, kMagicSize) == 0;
}

ByteString EncodeProgrammeFile(const TProgrammeFile& file) {
    // -1 passes because it means "no model"; the MODL field is then left out below rather than
    // written with a made-up value.
    if (file.Model < -1 || file.Model > 6)
        throw EProgrammeFileError("PBX model " + std::to_string(file.Model) + " cannot be stored (0..6)");
    ByteString out(kMagic, kMagicSize);
    out += Bytes({0, TProgrammeFile::FormatMajor, 0, TProgrammeFile::FormatMinor});
    if (file.Model >= 0) PutField(out, "MODL", Bytes({static_cast<uint8_t>(file.Model)}));
    PutField(out, "FIRM", file.FirmwareText);
    PutField(out, "TYPE", file.PbxTypeReply);
    PutField(out, "VERS", file.VersionReply);
    PutField(out, "DATE", file.Date);
    PutField(out, "PROG", file.Program);
    // The map iterates in key order and holds an id once, which gives the file its ascending,
    // unique block fields without a sort here.
    for (const auto& [id, image] : file.Blocks) {
        if (id.size() != TProgrammeFile::BlockIdSize)
            throw EProgrammeFileError("block id " + BlockIdText(id) + " is not 4 bytes long and cannot be stored");
        PutField(out, "BLCK", id + image);
    }
    for (const auto& [tag, value] : file.Extra) {
        // A HASH field among these would make the file unreadable, since the decoder refuses one
        // before the end. The length test keeps the four-byte copy in PutField within the tag.
        if (tag.size() != 4 || tag == "HASH")
            throw EProgrammeFileError("the field tag \"" + tag + "\" cannot be stored (4 characters, not HASH)");
        PutField(out, tag.c_str(), value);
    }
    // Taken before the HASH field is appended, so the digest covers every byte before that field's
    // tag; the decoder hashes the same range.
    const ByteString digest = Hash(out, out.size());
    PutField(out, "HASH", digest);
    return out;
}

TProgrammeFile DecodeProgrammeFile(std::string_view image, const std::string& where) {
    auto fail = [&where](const std::string& what) -> void { throw EProgrammeFileError(where + ": " + what); };
    const std::size_t size = image.size();
    if (size == 0) fail("the file is empty");
    // A short file that matches the start of the magic is reported as cut off, not as foreign: the
    // five bytes "PBXPR" are truncated, "HELLO" is not a programme file.
    if (size < kMagicSize && image == std::string_view(kMagic, size))
        fail("the file is truncated (" + std::to_string(size) + " bytes)");
    if (size < kMagicSize || image.substr(0, kMagicSize) != std::string_view(kMagic, kMagicSize)) fail("not a PBX programme file (it does not begin with \"PBXPROG\")");
    if (size < kHeaderSize) fail("the file is truncated (" + std::to_string(size) + " bytes)");
    const unsigned major = (ByteOf(image, 8) << 8) | ByteOf(image, 9);
    const unsigned minor = (ByteOf(image, 10) << 8) | ByteOf(image, 11);
    const std::string version = std::to_string(major) + "." + std::to_string(minor);
    // Tested before the trailer and the hash, so a file of a later major version is reported as
    // such even if it ends in another way. A later minor version passes.
    if (major > TProgrammeFile::FormatMajor)
        fail("the file has format version " + version + ", written by a newer program; this one reads version " +
             std::to_string(TProgrammeFile::FormatMajor) + " files: use a newer pbxprog");
    if (major < 1) fail("the file has the unknown format version " + version);
    // The size is tested first, because the subtraction in the substr argument would wrap round
    // for a shorter image. The last 40 bytes must start with the tag HASH and the length 32.
    if (size < kHeaderSize + kTrailerSize || image.substr(size - kTrailerSize, 8) != ByteString("HASH") + Bytes({0, 0, 0, kHashSize}))
        fail("the file is truncated or damaged: its integrity check is missing at the end (" + std::to_string(size) +
             " bytes)");
    const std::size_t end = size - kTrailerSize;
    if (image.substr(end + 8, kHashSize) != Hash(image, end))
        fail("the file is damaged: its contents do not match its integrity check");

    TProgrammeFile file;
    bool haveModel = false;
    std::size_t pos = kHeaderSize;
    while (pos < end) {
        const std::string at = " (at byte " + std::to_string(pos) + ")";
        // pos does not exceed end here, so the subtraction cannot wrap; it leaves the bytes up to
        // the trailer, and a header needs 8 of them.
        if (end - pos < 8) fail("a field header runs past the last field" + at);
        const std::string tag(image.substr(pos, 4));
        const uint32_t length = GetLong(image, pos + 4);
        // Compared as what is left against length, not as pos + length, so a huge length cannot
        // overflow the sum. With end 60 and pos 12, 40 bytes are left for the value: a length of
        // 40 passes, 41 fails.
        if (end - pos - 8 < length) fail("the field " + tag + " runs past the last field" + at);
        const std::size_t from = pos + 8;
        // A copy is made only when a branch calls this; the block branch copies id and image
        // separately and so avoids an extra copy of the whole value.
        auto value = [image, from, length] { return ByteString(image.substr(from, length)); };
        if (tag == "MODL") {
            if (haveModel) fail("the PBX model appears twice" + at);
            // The length is tested first, so the byte is read only when the field really has one.
            if (length != 1 || ByteOf(image, from) > 6) fail("the PBX model is not one of 0..6" + at);
            file.Model = ByteOf(image, from);
            haveModel = true;
        } else if (tag == "FIRM") {
            file.FirmwareText = value();
        } else if (tag == "TYPE") {
            file.PbxTypeReply = value();
        } else if (tag == "VERS") {
            file.VersionReply = value();
        } else if (tag == "DATE") {
            file.Date = value();
        } else if (tag == "PROG") {
            file.Program = value();
        } else if (tag == "BLCK") {
            // A length of exactly 4 is accepted and gives a block with an empty image; a length of
            // 10 gives 6 image bytes.
            if (length < TProgrammeFile::BlockIdSize) fail("a block field is shorter than its block id" + at);
            ByteString id(image.substr(from, TProgrammeFile::BlockIdSize));
            if (file.Blocks.count(id)) fail("block " + BlockIdText(id) + " appears twice" + at);
            const std::size_t imageFrom = from + TProgrammeFile::BlockIdSize;
            file.Blocks.emplace(std::move(id), ByteString(image.substr(imageFrom, length - TProgrammeFile::BlockIdSize)));
        } else if (tag == "HASH") {
            fail("an integrity check stands before the last field" + at);
        } else {
            file.Extra.emplace_back(tag, value());
        }
        // Fields of later versions or of other kinds of file are kept in Extra.
        pos += 8 + length;
    }
    return file;
}

namespace {

// A programme file opened for reading: a regular file of a size one can be.
class TOpenFile {
public:
    // errno is looked at right after the open, before another call can change it. The descriptor
    // is then checked with fstat, so the checks apply to the very file that will be read, even if
    // the path is replaced meanwhile.
    explicit TOpenFile(const std::string& path) : Path(path), Fd(OpenFileForReading(path)) {
        if (Fd < 0 && errno == EISDIR) Fail("it is a folder, not a PBX programme file");
        if (Fd < 0) Fail("cannot open: " + ErrnoText(errno));
        if (fstat(Fd, &Stat) != 0) Fail("cannot read: " + ErrnoText(errno));
        if (S_ISDIR(Stat.st_mode)) Fail("it is a folder, not a PBX programme file");
        if (!S_ISREG(Stat.st_mode)) Fail("it is no regular file");
        // As an unsigned number a negative size would become huge and be refused here too. The
        // limit is 64 MiB, and a file of exactly that size passes.
        if (static_cast<unsigned long long>(Stat.st_size) > kMaxFileSize)
            Fail("not a PBX programme file (" + std::to_string(Stat.st_size) + " bytes is far too large)");
    }
    ~TOpenFile() {
        UnmapFile(Mapped, Size());
        if (Fd >= 0) close(Fd);
    }
    // A copy would unmap the same memory and close the same descriptor a second time.
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;

    [[noreturn]] void Fail(const std::string& why) const { throw EProgrammeFileError(Path + ": " + why); }
    std::size_t Size() const { return static_cast<std::size_t>(Stat.st_size); }

    // Read in pieces rather than into a zeroed buffer. A file that grew
    // meanwhile shows as more bytes than its size.
    ByteString ReadAll() const {
        // Reading advances the descriptor's offset, so this gives the whole file once per object;
        // a second call would start at the end.
        ByteString bytes;
        bytes.reserve(Size());
        char piece[65536];
        for (;;) {
            const ssize_t n = read(Fd, piece, sizeof piece);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("cannot read: " + ErrnoText(errno));
            }
            if (n == 0) break;
            bytes.append(piece, static_cast<std::size_t>(n));
            // Growth is caught here. A file that shrank gives fewer bytes without an error, and
            // for a load the decoder's trailer and hash checks then have to notice it.
            if (bytes.size() > Size()) Fail("the file changed while it was read");
        }
        return bytes;
    }

    // The whole file mapped until the object goes, or nullptr when it cannot
    // be (the caller reads it then).
    // Programme files are replaced by renaming a new file over them, never cut
    // in place, so the mapped file keeps its size while it is read.
    const char* Map() {
        Mapped = MapFileReadOnly(Fd, Size());
        return Mapped;
    }

private:
    std::string Path;
    int Fd;
    struct stat Stat {};
    const char* Mapped = nullptr;
};

}  // namespace

// Gives the raw bytes without decoding them, so magic, version and hash are not checked here.
ByteString ReadProgrammeFileBytes(const std::string& path) { return TOpenFile(path).ReadAll(); }

TProgrammeFile LoadProgrammeFile(const std::string& path) {
    TOpenFile file(path);
    const char* map = file.Map();
    if (map == nullptr) return DecodeProgrammeFile(file.ReadAll(), path);
    // The view points into the mapping, which lasts until `file` is destroyed after the decode;
    // the result holds copies of the values, not views.
    return DecodeProgrammeFile(std::string_view(map, file.Size()), path);
}

void SaveProgrammeFile(const TProgrammeFile& file, const std::string& path) {
    // Encoded before the path is touched: a programme that cannot be stored throws here and leaves
    // the old file alone.
    const ByteString image = EncodeProgrammeFile(file);
    try {
        ReplaceFileAtomically(path, ".pbxp.tmp", [&image](FILE* out) {
            // A short write throws out of the callback, so the replacement does not go on as if
            // the image were complete; the handler below adds the path.
            if (std::fwrite(image.data(), 1, image.size(), out) != image.size())
                throw EFileReplaceError(ErrnoText(errno));
        });
    } catch (const EFileReplaceError& e) {
        throw EProgrammeFileError(path + ": cannot write: " + e.what());
    }
}

std::string ProgrammeDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The text takes 20 characters and a NUL, so 32 bytes are enough.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string ProgrammeWriterName(const std::string& program) { return program + " " + ProgramVersionText(); }

}  // namespace pbx
