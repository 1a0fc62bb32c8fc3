#include "protocol/block_codec.h"

#include "protocol/LZW_unix_compress.h"
#include "protocol/message_codec.h"

namespace pbx {

namespace {

const uint8_t* In(const ByteString& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The codec's tables are large: one codec per thread, reused for every block.
TLZWbuffer& Codec() {
    thread_local TLZWbuffer codec(15);
    return codec;
}

}  // namespace

ByteString CompressWholeBlock(const ByteString& block) {
    ByteString out(WholeBlockSize, '\0');
    std::size_t length = 0;
    Codec().CompressBuffer(In(block), block.size(), length, out.size(), reinterpret_cast<uint8_t*>(out.data()));
    out.resize(length);
    return out;
}

ByteString DecompressWholeBlock(const ByteString& packed) {
    ByteString out(WholeBlockSize, '\0');
    std::size_t length = 0;
    Codec().DecompressBuffer(In(packed), packed.size(), length, out.size(), reinterpret_cast<uint8_t*>(out.data()));
    out.resize(length);
    return out;
}

}  // namespace pbx
