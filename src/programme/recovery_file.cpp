/*
 * Packs unsent edits into a programme file and unpacks them again, one self-contained field per
 * changed record. EncodeEdit and DecodeEdit are mirror images, so a change to the order or width
 * of a value in one has to be made in the other. Loading rebuilds the nesting of tables, blocks
 * and records from the order of the fields, and checks each field's lengths and layout before its
 * edit is kept. Failures to save, load or remove leave here as ERecoveryFileError.
 */
#include "programme/recovery_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/file_ops.h"
#include "programme/programme_file.h"
#include "settings/pbx_models.h"

namespace pbx {

namespace {

constexpr const char* kPlaceTag = "PLAC";
constexpr const char* kEditTag = "EDIT";
constexpr uint8_t kBaseUnsure = 0x01;
// Set only when base bytes really follow, because DecodeEdit uses this bit to decide whether to
// read one more record's worth of bytes.
constexpr uint8_t kBaseBytes = 0x02;

// Writes the low `bytes` bytes of v, highest first, whatever the machine's own byte order: 0x1234
// in 4 bytes becomes 00 00 12 34. TFieldReader::Number reverses it.
void PutNumber(ByteString& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Reads the EDIT fields back, refusing any that does not hold together.
class TFieldReader {
public:
    // Value is held by reference, so the field has to outlive the reader; Where is a copy that
    // starts each error message.
    TFieldReader(const ByteString& value, const std::string& where) : Value(value), Where(where) {}
    // Need runs before the loop, so a field that is cut short throws instead of being indexed past
    // its end.
    uint64_t Number(int bytes) {
        Need(static_cast<std::size_t>(bytes));
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<uint8_t>(Value[Pos++]);
        return v;
    }
    ByteString Take(std::size_t n) {
        Need(n);
        ByteString out = Value.substr(Pos, n);
        Pos += n;
        return out;
    }
    // Called after the last value: leftover bytes mean the field was not written with this layout.
    void End() const {
        if (Pos != Value.size()) Fail("an edited record holds more bytes than its layout");
    }
    [[noreturn]] void Fail(const std::string& why) const { throw ERecoveryFileError(Where + ": " + why); }

private:
    // Pos never exceeds the size, so the subtraction cannot wrap, whereas Pos + n could for a huge
    // n.
    void Need(std::size_t n) const {
        if (Value.size() - Pos < n) Fail("an edited record is cut short");
    }
    const ByteString& Value;
    std::string Where;
    std::size_t Pos = 0;
};

// The table name and the block's layout are repeated in every field, so each can be decoded
// without the ones before it.
ByteString EncodeEdit(const TTableEdits& table, const TBlockEdits& block, const TRecordEdit& edit) {
    ByteString out;
    PutNumber(out, table.Table.size(), 1);
    out += table.Table.substr(0, 255);
    PutNumber(out, static_cast<uint64_t>(block.Index), 1);
    // The id has no length in front of it; DecodeEdit takes exactly BlockIdSize bytes here.
    out += block.Id;
    PutNumber(out, static_cast<uint64_t>(block.RecordSize), 4);
    PutNumber(out, block.BaseSize, 4);
    PutNumber(out, static_cast<uint64_t>(edit.Record), 4);
    PutNumber(out, edit.BaseHash, 8);
    // Both byte runs are read back at the block's record size, so a base of another length than
    // the edit is left out and only its hash is kept.
    const bool baseBytes = edit.Base.size() == edit.Mine.size() && !edit.Base.empty();
    PutNumber(out, (edit.BaseUnsure ? kBaseUnsure : 0) | (baseBytes ? kBaseBytes : 0), 1);
    if (baseBytes) out += edit.Base;
    out += edit.Mine;
    return out;
}

void DecodeEdit(const ByteString& value, const std::string& where, TUnsentEdits& edits) {
    TFieldReader in(value, where);
    const std::string table = in.Take(in.Number(1));
    const int index = static_cast<int>(in.Number(1));
    const ByteString id = in.Take(TProgrammeFile::BlockIdSize);
    const auto recordSize = in.Number(4);
    const uint64_t baseSize = in.Number(4);
    const auto record = in.Number(4);
    // The values are 64 bits wide, so products of 4-byte numbers do not overflow. With 16-byte
    // records and a base of 64 bytes, record 3 ends at 64 and passes, while record 4 would end at
    // 80 and is refused.
    if (recordSize < 1 || recordSize > baseSize || (record + 1) * recordSize > baseSize)
        in.Fail("an edited record of " + table + " lies outside its block");
    TRecordEdit edit;
    edit.Record = static_cast<int>(record);
    edit.BaseHash = in.Number(8);
    const auto flags = static_cast<uint8_t>(in.Number(1));
    edit.BaseUnsure = (flags & kBaseUnsure) != 0;
    if (flags & kBaseBytes) edit.Base = in.Take(recordSize);
    edit.Mine = in.Take(recordSize);
    in.End();
    // Records of one block follow each other; a new table or block starts its own entry.
    if (edits.Tables.empty() || edits.Tables.back().Table != table) edits.Tables.push_back({table, {}});
    auto& blocks = edits.Tables.back().Blocks;
    if (blocks.empty() || blocks.back().Index != index || blocks.back().Id != id)
        blocks.push_back({index, id, static_cast<int>(recordSize), baseSize, {}});
    // The layout is stored once per block, so a later record that claims another one cannot join
    // it.
    if (blocks.back().RecordSize != static_cast<int>(recordSize) || blocks.back().BaseSize != baseSize)
        in.Fail("the edited records of block " + BlockIdText(id) + " disagree on its layout");
    blocks.back().Records.push_back(std::move(edit));
}

}  // namespace

std::string RecoveryFileName(int model, const std::string& place) {
    std::string name = "pbxprog-recovery ";
    // Models 0 to 6 have a name; another number, say 9, gives "model 9", so a file name can still
    // be formed.
    name += model >= 0 && model <= 6 ? std::string(PbxModelNames[static_cast<std::size_t>(model)]) : "model " + std::to_string(model);
    name += " " + place;
    // Only what every file system takes: a place such as "10.0.0.1:35300" or "/dev/ttyUSB0" keeps its shape.
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ' ')) c = '-';
    return name + ".pbxp";
}

std::string RecoveryFilePath(const std::string& settingsFolder, int model, const std::string& place) {
    // An empty folder becomes ".", which also keeps back() below from being called on an empty
    // string.
    std::string folder = settingsFolder.empty() ? std::string(".") : settingsFolder;
    if (folder.back() != '/') folder += '/';
    return folder + RecoveryFileName(model, place);
}

void WriteRecoveryFile(const std::string& path, const TUnsentEdits& edits) {
    if (edits.Empty()) {
        RemoveRecoveryFile(path);
        return;
    }
    TProgrammeFile file;
    file.Model = edits.Pbx.Model;
    file.FirmwareText = edits.Pbx.FirmwareText;
    file.PbxTypeReply = edits.Pbx.PbxTypeReply;
    file.Date = ProgrammeDateNow();
    file.Program = ProgrammeWriterName();
    // Written even when the place is empty, since loading takes this field as the sign of a
    // recovery file.
    file.Extra.emplace_back(kPlaceTag, edits.Pbx.Place);
    for (const TTableEdits& table : edits.Tables)
        for (const TBlockEdits& block : table.Blocks)
            for (const TRecordEdit& edit : block.Records) file.Extra.emplace_back(kEditTag, EncodeEdit(table, block, edit));
    try {
        SaveProgrammeFile(file, path);
    } catch (const EProgrammeFileError& e) {
        throw ERecoveryFileError(std::string("the unsent edits could not be saved: ") + e.what());
    }
}

std::optional<TUnsentEdits> LoadRecoveryFile(const std::string& path) {
    if (NothingAt(path)) return std::nullopt;
    TProgrammeFile file;
    try {
        file = LoadProgrammeFile(path);
    } catch (const EProgrammeFileError& e) {
        throw ERecoveryFileError(e.what());
    }
    TUnsentEdits edits;
    // The place stays blank here because it comes from its own extra field in the loop below.
    edits.Pbx = {file.Model, "", file.PbxTypeReply, file.FirmwareText};
    bool havePlace = false;
    for (const auto& [tag, value] : file.Extra) {
        if (tag == kPlaceTag) {
            edits.Pbx.Place = value;
            havePlace = true;
        } else if (tag == kEditTag) {
            DecodeEdit(value, path, edits);
        }
    }
    // An ordinary programme file without the place field is turned away here, even if it loaded
    // without error.
    if (!havePlace || file.Model < 0) throw ERecoveryFileError(path + ": not a file of unsent edits (it names no PBX)");
    return edits;
}

std::string RecoveryRefusal(const TUnsentEdits& fromFile, const TPbxIdentity& connected) {
    // Asked of the connected PBX with the file's as the earlier one, so the text describes the
    // connected PBX. The link place is not compared.
    const std::string why = connected.DifferenceFrom(fromFile.Pbx);
    return why.empty() ? std::string() : "the unsent edits were made on another PBX: " + why;
}

void RemoveRecoveryFile(const std::string& path) {
    // A file that is already gone counts as removed; errno is read before another call can change
    // it.
    if (!RemoveFile(path) && errno != ENOENT)
        throw ERecoveryFileError(path + ": cannot remove the file of unsent edits: " + SystemErrorText(errno));
}

}  // namespace pbx
