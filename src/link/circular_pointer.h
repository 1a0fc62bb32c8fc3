#pragma once
// TCircularPChar: a position inside a fixed circular byte buffer owned by
// somebody else (the link's receive ring). Copies share the buffer and differ
// only in Cur. Two equal positions mean no bytes lie between them, so a full
// ring cannot be told from an empty one.
//
// The same unit holds two diagnostic helpers: HexDump and AppendDebugText.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/byte_string.h"

namespace pbx {

class TCircularPChar {
public:
    // Create: a position at the start of the given buffer (size > 0).
    TCircularPChar(uint8_t* buffer, std::size_t size);
    // CreateFrom: a position equal to another one.
    TCircularPChar(const TCircularPChar& other) = default;
    TCircularPChar& operator=(const TCircularPChar& other) = default;
    static TCircularPChar CreateFrom(const TCircularPChar& other) { return other; }

    // Copies all four fields.
    void Assign(const TCircularPChar& other) { *this = other; }
    // Cur := BufStart.
    void Reset() { Cur = BufStart; }

    // p + 1, or BufStart when that reaches BufEnd.
    uint8_t* Next(uint8_t* p) const;
    // p + n folded back into the buffer. Any n is accepted: values beyond one
    // ring length are reduced modulo BufSize, so the result is always inside.
    uint8_t* Offset(uint8_t* p, std::ptrdiff_t n) const;

    void Increment() { Cur = Next(Cur); }
    void Advance(std::ptrdiff_t n) { Cur = Offset(Cur, n); }

    // The byte i places after Cur (following the wrap); Cur does not move.
    uint8_t CharAt(std::ptrdiff_t i) const { return *Offset(Cur, i); }
    // Stores c at Cur, then moves on by one.
    void PutChar(uint8_t c) {
        *Cur = c;
        Increment();
    }

    // Bytes from this position up to other: 0 .. BufSize - 1.
    std::size_t DistanceTo(const TCircularPChar& other) const;
    // Those DistanceTo bytes as a byte string (empty for distance 0).
    ByteString TextTo(const TCircularPChar& other) const;

    // 0-based index of Cur within the buffer.
    std::size_t Index() const { return static_cast<std::size_t>(Cur - BufStart); }
    // Moves Cur to the given 0-based index (taken modulo BufSize).
    void SetIndex(std::size_t index) { Cur = BufStart + index % BufSize; }

    bool operator==(const TCircularPChar& other) const { return Cur == other.Cur; }

    uint8_t* Cur;
    uint8_t* BufStart;
    uint8_t* BufEnd;
    std::size_t BufSize;
};

// Each byte as two upper-case hex digits, separated by single spaces.
std::string HexDump(const ByteString& bytes);

// Remembers the program's command line; the folder of the first argument
// (argv[1]) is where "debug.txt" goes. Without it: the current folder.
void SetCommandLine(int argc, const char* const* argv);

// Where "debug.txt" goes when the command line names no file; empty (the
// default) is the current folder. The installed desktop program sets the
// user's configuration folder: it never writes beside itself.
void SetDefaultDebugFolder(const std::string& folder);

// The file AppendDebugText writes when no name is given.
std::string DebugFileName();

// Appends Title, Text and an empty line to FileName (DebugFileName() when
// empty), creating the file and its folder when missing. Returns false when the
// file cannot be written; a diagnostic never stops the program.
bool AppendDebugText(const std::string& title, const std::string& text, const std::string& fileName = "");

}  // namespace pbx
