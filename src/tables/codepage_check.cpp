#include "tables/codepage_check.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace pbx {

namespace {

class TIconv {
public:
    TIconv(const char* to, const char* from) : Cd(::iconv_open(to, from)) {}
    ~TIconv() {
        if (Ok()) ::iconv_close(Cd);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Ok() const { return Cd != reinterpret_cast<iconv_t>(-1); }

    // Converts the bytes from the initial state, flushing any shift state.
    // False on an incomplete input (a byte that starts a longer sequence);
    // an undefined byte counts as converted to nothing.
    bool Convert(const std::string& in, std::string& out) {
        ::iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        char buffer[64];
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        out.clear();
        if (::iconv(Cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == EINVAL) return false;
            if (errno == EILSEQ) return true;  // a byte the code page leaves undefined
            return false;
        }
        ::iconv(Cd, nullptr, nullptr, &outPtr, &outLeft);
        out.assign(buffer, static_cast<std::size_t>(outPtr - buffer));
        return true;
    }

private:
    iconv_t Cd;
};

}  // namespace

std::size_t Utf8Characters(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string SingleByteCodePageProblem(const std::string& name) {
    const std::string hint = " (the PBX stores one byte per character: e.g. CP1252, CP1251, CP1250, ISO-8859-2)";
    if (name.empty()) return "--codepage needs a code page name" + hint;
    TIconv decode("UTF-8", name.c_str());
    TIconv encode(name.c_str(), "UTF-8");
    if (!decode.Ok() || !encode.Ok()) return "unknown code page '" + name + "'" + hint;
    std::string out;
    for (int b = 0; b < 256; ++b) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", b);
        if (!decode.Convert(std::string(1, static_cast<char>(b)), out))
            return "'" + name + "' is no single-byte code page: byte " + hex + " starts a longer sequence" + hint;
        if (!out.empty() && Utf8Characters(out) != 1)
            return "'" + name + "' is no single-byte code page: byte " + hex + " is not one character" + hint;
        if (b >= 0x20 && b < 0x7F && out.empty())
            return "'" + name + "' is no single-byte code page: byte " + hex + " is no character" + hint;
    }
    // Written back, a plain letter must stay one byte (no byte-order mark, no shift).
    if (!encode.Convert("A", out) || out.size() != 1)
        return "'" + name + "' is no single-byte code page: 'A' is written as " + std::to_string(out.size()) + " bytes" +
               hint;
    return "";
}

}  // namespace pbx
