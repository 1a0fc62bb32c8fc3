#include "tables/ansi_codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace pbx {

namespace {

std::string& CodePage() {
    static std::string name = "CP1252";
    return name;
}

class TConverter {
public:
    TConverter(const std::string& to, const std::string& from) : Cd(iconv_open(to.c_str(), from.c_str())) {
        if (Cd == reinterpret_cast<iconv_t>(-1))
            throw std::invalid_argument("Unknown code page conversion from " + from + " to " + to);
    }
    ~TConverter() { iconv_close(Cd); }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    // Converts, replacing each input sequence that does not convert by '?'.
    std::string Run(const std::string& input, bool fromUtf8) {
        std::string out;
        char buffer[256];
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        while (inLeft > 0) {
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            size_t r = iconv(Cd, &in, &inLeft, &o, &oLeft);
            out.append(buffer, static_cast<size_t>(o - buffer));
            if (r != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one character (a whole UTF-8 sequence when it is one).
            size_t skip = 1;
            if (fromUtf8) {
                unsigned char c = static_cast<unsigned char>(*in);
                size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                while (skip < len && skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
            }
            in += skip;
            inLeft -= skip;
            out += '?';
            iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t Cd;
};

}  // namespace

const std::string& AnsiCodePage() { return CodePage(); }

void SetAnsiCodePage(const std::string& name) {
    TConverter probe("UTF-8", name);
    CodePage() = name;
}

std::string AnsiToUtf8(const std::string& ansi) { return TConverter("UTF-8", CodePage()).Run(ansi, false); }

std::string Utf8ToAnsi(const std::string& utf8) { return TConverter(CodePage(), "UTF-8").Run(utf8, true); }

}  // namespace pbx
