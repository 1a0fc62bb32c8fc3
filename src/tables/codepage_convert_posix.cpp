/*
 * Wraps a pair of iconv descriptors, one per direction, behind TCodePageConverter. Open builds
 * both and hands the converter out only when each of them opened. Decode and Encode then run
 * through the same Convert, which starts every call afresh, so no call depends on an earlier one.
 */
#include <iconv.h>

#include <cerrno>

#include "tables/codepage_convert.h"

namespace pbx {

namespace {

class TIconv {
public:
    TIconv(const char* to, const char* from) : Cd(::iconv_open(to, from)) {}
    ~TIconv() {
        // iconv_open reports failure as -1 cast to iconv_t, and such a value must not reach
        // iconv_close.
        if (Ok()) ::iconv_close(Cd);
    }
    // A copy would close the same descriptor a second time.
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Ok() const { return Cd != reinterpret_cast<iconv_t>(-1); }

    // Converts the bytes from the initial state, flushing any shift state.
    TCodePageConverter::TDecode Convert(const std::string& in, std::string& out) {
        ::iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        char buffer[64];
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        out.clear();
        if (::iconv(Cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            // EILSEQ marks input with no counterpart. Other errors count as Incomplete, and `out`
            // is already empty in both cases.
            if (errno == EILSEQ) return TCodePageConverter::TDecode::Undefined;
            return TCodePageConverter::TDecode::Incomplete;
        }
        ::iconv(Cd, nullptr, nullptr, &outPtr, &outLeft);
        // The flush may have added bytes, so the length is taken from outPtr afterwards.
        out.assign(buffer, static_cast<std::size_t>(outPtr - buffer));
        return TCodePageConverter::TDecode::Converted;
    }

private:
    iconv_t Cd;
};

class TIconvConverter : public TCodePageConverter {
public:
    // iconv_open takes the target first, then the source.
    explicit TIconvConverter(const std::string& name) : ToUtf8("UTF-8", name.c_str()), FromUtf8(name.c_str(), "UTF-8") {}
    bool Ok() const { return ToUtf8.Ok() && FromUtf8.Ok(); }
    TDecode Decode(const std::string& bytes, std::string& utf8) override { return ToUtf8.Convert(bytes, utf8); }
    bool Encode(const std::string& utf8, std::string& bytes) override {
        return FromUtf8.Convert(utf8, bytes) == TDecode::Converted;
    }

private:
    TIconv ToUtf8;
    TIconv FromUtf8;
};

}  // namespace

std::unique_ptr<TCodePageConverter> TCodePageConverter::Open(const std::string& name) {
    auto converter = std::make_unique<TIconvConverter>(name);
    if (!converter->Ok()) return nullptr;
    return converter;
}

}  // namespace pbx
