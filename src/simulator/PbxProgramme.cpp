/*
 * Loads, edits and saves the block images of a simulated PBX. Load reads the bytes and Decode
 * picks the format by the first eight of them: a file with the old magic is parsed here through
 * TReader, others go to DecodeProgrammeFile. Save compares the programme with a fresh decode of
 * the bytes kept in Loaded and writes those bytes back when nothing differs, else a newly encoded
 * file. Errors of the programme file functions are rethrown as TPbxProgrammeError, so callers deal
 * with one type.
 */
#include "simulator/PbxProgramme.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "workbook/atomic_file.h"

namespace pbx {

namespace {

// The magic of the state files of earlier simulators.
constexpr char kMagic[] = "PBXSIMP1";
constexpr std::size_t kMagicSize = 8;

uint32_t Fnv1a(const ByteString& bytes, std::size_t count) {
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= ByteAt(bytes, i);
        hash *= 16777619u;
    }
    return hash;
}

// Most significant byte first: 00 00 01 02 gives 258. Each byte is widened to uint32_t before the
// shift, since a byte of 0x80 or more shifted by 24 would not fit an int.
uint32_t GetLong(const ByteString& in, std::size_t pos) {
    return (uint32_t{ByteAt(in, pos)} << 24) | (uint32_t{ByteAt(in, pos + 1)} << 16) |
           (uint32_t{ByteAt(in, pos + 2)} << 8) | uint32_t{ByteAt(in, pos + 3)};
}

// Reads the image sequentially and reports where a record went wrong.
class TReader {
public:
    TReader(const ByteString& image, std::size_t end, const std::string& where)
        : Image(image), End(end), Where(where) {}

    [[noreturn]] void Fail(const std::string& what) const {
        std::ostringstream msg;
        msg << Where << ": " << what << " (at byte " << Pos << ")";
        throw TPbxProgrammeError(msg.str());
    }
    void Need(std::size_t n, const char* what) const {
        // Pos never passes End, because each step forward is preceded by Need, so the subtraction
        // can't wrap. Testing Pos + n instead could overflow where size_t has 32 bits, as n may be
        // a length taken straight from the file.
        if (End - Pos < n) {
            std::ostringstream msg;
            msg << "file ends inside " << what << ": " << n << " bytes needed, " << (End - Pos) << " left";
            Fail(msg.str());
        }
    }
    uint8_t Byte(const char* what) {
        Need(1, what);
        return ByteAt(Image, Pos++);
    }
    uint32_t Long(const char* what) {
        Need(4, what);
        uint32_t v = GetLong(Image, Pos);
        Pos += 4;
        return v;
    }
    ByteString Take(std::size_t n, const char* what) {
        Need(n, what);
        ByteString s = Image.substr(Pos, n);
        Pos += n;
        return s;
    }
    std::size_t Position() const { return Pos; }

private:
    const ByteString& Image;
    std::size_t End;
    std::size_t Pos = kMagicSize;
    std::string Where;
};

}  // namespace

std::string HexId(const ByteString& id) { return BlockIdText(id); }

const ByteString* TPbxProgramme::Find(const ByteString& id) const {
    auto it = Blocks.find(id);
    return it == Blocks.end() ? nullptr : &it->second;
}

void TPbxProgramme::WriteAt(const ByteString& id, std::size_t offset, const ByteString& data) {
    ByteString& image = Blocks[id];
    // Grown first because replace throws when offset lies past the end. Writing 4 bytes at offset
    // 8 into a new block gives 12 bytes, the first 8 of them 0xFF; a write inside the image leaves
    // its size and other bytes alone.
    if (image.size() < offset + data.size()) image.resize(offset + data.size(), static_cast<char>(0xFF));
    image.replace(offset, data.size(), data);
}

// Must carry the same fields as FromFile. Save compares programmes through this function, so a
// field left out here could change without being saved.
TProgrammeFile TPbxProgramme::ToFile() const {
    TProgrammeFile file;
    file.Model = Model;
    file.FirmwareText = FirmwareText;
    file.PbxTypeReply = PbxTypeReply;
    file.VersionReply = VersionReply;
    file.Date = Date;
    file.Program = Program;
    file.Blocks = Blocks;
    return file;
}

TPbxProgramme TPbxProgramme::FromFile(TProgrammeFile file) {
    TPbxProgramme programme;
    programme.Model = file.Model;
    programme.FirmwareText = std::move(file.FirmwareText);
    programme.PbxTypeReply = std::move(file.PbxTypeReply);
    programme.VersionReply = std::move(file.VersionReply);
    programme.Date = std::move(file.Date);
    programme.Program = std::move(file.Program);
    programme.Blocks = std::move(file.Blocks);
    return programme;
}

ByteString TPbxProgramme::Encode() const {
    try {
        return EncodeProgrammeFile(ToFile());
    } catch (const EProgrammeFileError& e) {
        throw TPbxProgrammeError(e.what());
    }
}

TPbxProgramme TPbxProgramme::Decode(const ByteString& image, const std::string& where) {
    if (!(image.size() >= kMagicSize && image.compare(0, kMagicSize, kMagic, kMagicSize) == 0)) {
        try {
            return FromFile(DecodeProgrammeFile(image, where));
        } catch (const EProgrammeFileError& e) {
            throw TPbxProgrammeError(e.what());
        }
    }
    // A state file of an earlier simulator.
    if (image.size() < kMagicSize || image.compare(0, kMagicSize, kMagic, kMagicSize) != 0)
        throw TPbxProgrammeError(where + ": not a PBX programme file (the first 8 bytes are not \"PBXSIMP1\")");
    // The eight bytes are the block count and the hash, so 16 is the smallest file: end is then
    // 12, and the reader, starting at 8, finds just the count.
    if (image.size() < kMagicSize + 8)
        throw TPbxProgrammeError(where + ": file is truncated (" + std::to_string(image.size()) + " bytes)");
    const std::size_t end = image.size() - 4;  // the hash follows the records
    TReader in(image, end, where);
    TPbxProgramme programme;
    const uint32_t count = in.Long("the block count");
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t start = in.Position();
        const uint8_t idLength = in.Byte("a block id length");
        if (idLength == 0) in.Fail("block " + std::to_string(i) + " has an empty id");
        ByteString id = in.Take(idLength, "a block id");
        const uint32_t length = in.Long("a block length");
        ByteString data = in.Take(length, "a block image");
        if (!programme.Blocks.emplace(std::move(id), std::move(data)).second) {
            // The id is cut from the image again because emplace may already have moved it away.
            // The message gives start, where the record begins, while Fail would give the position
            // after it.
            std::ostringstream msg;
            msg << where << ": block id " << HexId(image.substr(start + 1, idLength)) << " appears twice (at byte " << start << ")";
            throw TPbxProgrammeError(msg.str());
        }
    }
    if (in.Position() != end)
        in.Fail(std::to_string(end - in.Position()) + " unexpected bytes after the last of " + std::to_string(count) + " blocks");
    // Compared last, so that a file with a broken structure is reported with the byte where it
    // went wrong. The hash covers everything before it, magic and count included.
    if (GetLong(image, end) != Fnv1a(image, end))
        throw TPbxProgrammeError(where + ": the file is damaged (its check value does not match its contents)");
    return programme;
}

TPbxProgramme TPbxProgramme::Load(const std::string& path) {
    ByteString image;
    try {
        image = ReadProgrammeFileBytes(path);
    } catch (const EProgrammeFileError& e) {
        throw TPbxProgrammeError(e.what());
    }
    TPbxProgramme programme = Decode(image, path);
    // Moved only now, since Decode still needs the image.
    programme.Loaded = std::move(image);
    return programme;
}

void TPbxProgramme::Save(const std::string& path) const {
    try {
        // operator== looks at Blocks alone and would miss a changed model or text, hence the
        // comparison as files. Decode takes either format, so an unchanged file with the old magic
        // keeps its bytes too.
        if (!Loaded.empty() && Decode(Loaded, path).ToFile() == ToFile()) {
            ReplaceFileAtomically(path, ".pbxp.tmp", [this](FILE* out) {
                if (std::fwrite(Loaded.data(), 1, Loaded.size(), out) != Loaded.size())
                    throw EFileReplaceError(std::strerror(errno));
            });
            return;
        }
        SaveProgrammeFile(ToFile(), path);
    } catch (const EFileReplaceError& e) {
        throw TPbxProgrammeError(path + ": cannot write: " + e.what());
    } catch (const EProgrammeFileError& e) {
        throw TPbxProgrammeError(e.what());
    }
}

}  // namespace pbx
