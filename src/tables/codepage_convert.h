#pragma once
// One code page as the system's converter knows it: iconv on Linux
// (codepage_convert_posix.cpp), Windows' own code-page calls there
// (codepage_convert_win32.cpp). The rules on top (which bytes count, what a
// code page must be to hold PBX names) are shared.
#include <memory>
#include <string>

namespace pbx {

class TCodePageConverter {
public:
    // nullptr when the system does not know the code page.
    static std::unique_ptr<TCodePageConverter> Open(const std::string& name);
    virtual ~TCodePageConverter() = default;

    enum class TDecode {
        Converted,   // `utf8` holds the characters
        Undefined,   // the code page has no character for these bytes
        Incomplete,  // the bytes start a longer sequence
    };
    // Bytes of the code page to UTF-8, from the converter's initial state.
    virtual TDecode Decode(const std::string& bytes, std::string& utf8) = 0;
    // UTF-8 to bytes of the code page; false when a character has no byte form.
    virtual bool Encode(const std::string& utf8, std::string& bytes) = 0;
};

}  // namespace pbx
