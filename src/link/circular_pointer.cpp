/*
 * Does the wrap-around arithmetic for positions in a circular byte buffer and appends diagnostic
 * text to a debug file. Positions are raw pointers, so a distance or text has meaning only between
 * two positions of the same buffer. The debug settings share one mutex, and a change to them
 * affects only the appends that follow it.
 */
#include "link/circular_pointer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/file_ops.h"

namespace pbx {

TCircularPChar::TCircularPChar(uint8_t* buffer, std::size_t size)
    : Cur(buffer), BufStart(buffer), BufEnd(buffer + size), BufSize(size) {}

uint8_t* TCircularPChar::Next(uint8_t* p) const {
    ++p;
    return p == BufEnd ? BufStart : p;
}

uint8_t* TCircularPChar::Offset(uint8_t* p, std::ptrdiff_t n) const {
    // Index arithmetic, so no pointer is ever formed outside the buffer.
    const auto size = static_cast<std::ptrdiff_t>(BufSize);
    // The remainder lies strictly between -size and size, so one correction either way is enough.
    // With 8192 bytes, index 8190 and n = 5 give 8195, folded to 3; index 1 and n = -3 give -2,
    // folded to 8190.
    std::ptrdiff_t index = (p - BufStart) + n % size;
    if (index >= size) index -= size;
    if (index < 0) index += size;
    return BufStart + index;
}

std::size_t TCircularPChar::DistanceTo(const TCircularPChar& other) const {
    std::ptrdiff_t d = other.Cur - Cur;
    // A negative difference means other has wrapped: from index 8190 to 3 it is -8187, and adding
    // 8192 makes 5.
    if (d < 0) d += static_cast<std::ptrdiff_t>(BufSize);
    return static_cast<std::size_t>(d);
}

ByteString TCircularPChar::TextTo(const TCircularPChar& other) const {
    const std::size_t count = DistanceTo(other);
    ByteString text;
    text.reserve(count);
    // The text may run over the buffer's end, so it is copied in two pieces. For 5 bytes from
    // index 8190, first is 2 and the other 3 come from BufStart.
    const std::size_t first = std::min<std::size_t>(count, static_cast<std::size_t>(BufEnd - Cur));
    text.append(reinterpret_cast<const char*>(Cur), first);
    text.append(reinterpret_cast<const char*>(BufStart), count - first);
    return text;
}

std::string HexDump(const ByteString& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Leaving here keeps size() * 3 - 1 from wrapping to a huge unsigned value.
    if (bytes.empty()) return out;
    out.reserve(bytes.size() * 3 - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(' ');
        const uint8_t b = ByteAt(bytes, i);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

namespace {
std::mutex gArgMutex;
std::string gFirstArgument;
bool gHasFirstArgument = false;
std::string gDefaultFolder;
}  // namespace

void SetDefaultDebugFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gArgMutex);
    gDefaultFolder = folder;
}

void SetCommandLine(int argc, const char* const* argv) {
    std::lock_guard<std::mutex> lock(gArgMutex);
    gHasFirstArgument = argc > 1 && argv && argv[1];
    gFirstArgument = gHasFirstArgument ? argv[1] : "";
}

std::string DebugFileName() {
    std::lock_guard<std::mutex> lock(gArgMutex);
    if (!gHasFirstArgument)
        return gDefaultFolder.empty() ? "debug.txt" : (std::filesystem::path(gDefaultFolder) / "debug.txt").string();
    const std::filesystem::path folder = std::filesystem::path(gFirstArgument).parent_path();
    return (folder / "debug.txt").string();
}

bool AppendDebugText(const std::string& title, const std::string& text, const std::string& fileName) {
    namespace fs = std::filesystem;
    fs::path path = Utf8Path(fileName.empty() ? DebugFileName() : fileName);
    std::error_code ec;
    if (path.has_parent_path() && !fs::exists(path.parent_path(), ec)) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    // Windows: a program folder that is not writable (Program Files) sends
    // the file to the user's own folder (%APPDATA%\pbxprog).
    if (!out && fileName.empty() && !UserDataFolder().empty()) {
        fs::create_directories(Utf8Path(UserDataFolder()), ec);
        path = Utf8Path(UserDataFolder()) / "debug.txt";
        // A successful open also clears the stream's failed state, so the test below judges this
        // second file.
        out.open(path, std::ios::app | std::ios::binary);
    }
    if (!out) return false;
    out << title << TextLineEnd << text << TextLineEnd << TextLineEnd;
    // Closing flushes the buffered text, so a full disk still shows up in fail().
    out.close();
    return !out.fail();
}

}  // namespace pbx
