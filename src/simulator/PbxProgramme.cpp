#include "simulator/PbxProgramme.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pbx {

namespace {

constexpr char kMagic[] = "PBXSIMP1";
constexpr std::size_t kMagicSize = 8;
// A state file larger than this is not one of ours.
constexpr std::uintmax_t kMaxFileSize = 512u * 1024u * 1024u;

uint32_t Fnv1a(const ByteString& bytes, std::size_t count) {
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= ByteAt(bytes, i);
        hash *= 16777619u;
    }
    return hash;
}

void PutLong(ByteString& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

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

std::string HexId(const ByteString& id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < id.size(); ++i) {
        text.push_back(digits[ByteAt(id, i) >> 4]);
        text.push_back(digits[ByteAt(id, i) & 0x0F]);
    }
    return text;
}

const ByteString* TPbxProgramme::Find(const ByteString& id) const {
    auto it = Blocks.find(id);
    return it == Blocks.end() ? nullptr : &it->second;
}

void TPbxProgramme::WriteAt(const ByteString& id, std::size_t offset, const ByteString& data) {
    ByteString& image = Blocks[id];
    if (image.size() < offset + data.size()) image.resize(offset + data.size(), static_cast<char>(0xFF));
    image.replace(offset, data.size(), data);
}

ByteString TPbxProgramme::Encode() const {
    ByteString out(kMagic, kMagicSize);
    PutLong(out, static_cast<uint32_t>(Blocks.size()));
    for (const auto& [id, image] : Blocks) {
        if (id.empty() || id.size() > 255) throw TPbxProgrammeError("block id of " + std::to_string(id.size()) + " bytes cannot be stored");
        if (image.size() > 0xFFFFFFFFu) throw TPbxProgrammeError("block " + HexId(id) + " is too large to store");
        out.push_back(static_cast<char>(id.size()));
        out += id;
        PutLong(out, static_cast<uint32_t>(image.size()));
        out += image;
    }
    PutLong(out, Fnv1a(out, out.size()));
    return out;
}

TPbxProgramme TPbxProgramme::Decode(const ByteString& image, const std::string& where) {
    if (image.size() < kMagicSize || image.compare(0, kMagicSize, kMagic, kMagicSize) != 0)
        throw TPbxProgrammeError(where + ": not a PBX programme file (the first 8 bytes are not \"PBXSIMP1\")");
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
            std::ostringstream msg;
            msg << where << ": block id " << HexId(image.substr(start + 1, idLength)) << " appears twice (at byte " << start << ")";
            throw TPbxProgrammeError(msg.str());
        }
    }
    if (in.Position() != end)
        in.Fail(std::to_string(end - in.Position()) + " unexpected bytes after the last of " + std::to_string(count) + " blocks");
    if (GetLong(image, end) != Fnv1a(image, end))
        throw TPbxProgrammeError(where + ": the file is damaged (its check value does not match its contents)");
    return programme;
}

TPbxProgramme TPbxProgramme::Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) throw TPbxProgrammeError(path + ": cannot open: " + std::strerror(errno));
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxFileSize)
        throw TPbxProgrammeError(path + ": not a PBX programme file (size " + std::to_string(size) + ")");
    ByteString image(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(image.data(), size)) throw TPbxProgrammeError(path + ": read error");
    return Decode(image, path);
}

void TPbxProgramme::Save(const std::string& path) const {
    const ByteString image = Encode();
    const std::string temp = path + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) throw TPbxProgrammeError(temp + ": cannot create: " + std::strerror(errno));
        file.write(image.data(), static_cast<std::streamsize>(image.size()));
        file.flush();
        if (!file) {
            std::remove(temp.c_str());
            throw TPbxProgrammeError(temp + ": write error");
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temp.c_str());
        throw TPbxProgrammeError(path + ": cannot replace: " + reason);
    }
}

}  // namespace pbx
