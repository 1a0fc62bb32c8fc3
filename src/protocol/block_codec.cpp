#include "protocol/block_codec.h"

#include "protocol/message_codec.h"

#if __has_include("protocol/LZW_unix_compress.h")
#include "protocol/LZW_unix_compress.h"
#define PBX_HAVE_LZW 1
#else
#include <stdexcept>
#endif

namespace pbx {

#if PBX_HAVE_LZW
namespace {

const uint8_t* In(const ByteString& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

ByteString CompressWholeBlock(const ByteString& block) {
    // The codec's tables are large: one per thread, reused for every block.
    thread_local TLZWbuffer codec(15);
    ByteString out(WholeBlockSize, '\0');
    std::size_t length = 0;
    codec.CompressBuffer(In(block), block.size(), length, out.size(), reinterpret_cast<uint8_t*>(out.data()));
    out.resize(length);
    return out;
}

ByteString DecompressWholeBlock(const ByteString& packed) {
    thread_local TLZWbuffer codec(15);
    ByteString out(WholeBlockSize, '\0');
    std::size_t length = 0;
    codec.DecompressBuffer(In(packed), packed.size(), length, out.size(), reinterpret_cast<uint8_t*>(out.data()));
    out.resize(length);
    return out;
}

#else
// Until the LZW codec is part of the build.
ByteString CompressWholeBlock(const ByteString&) { throw std::logic_error("LZW codec not built in"); }
ByteString DecompressWholeBlock(const ByteString&) { throw std::logic_error("LZW codec not built in"); }
#endif

}  // namespace pbx
