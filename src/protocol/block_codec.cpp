#include "protocol/block_codec.h"

#include "protocol/LZW_unix_compress.h"
#include "protocol/message_codec.h"

namespace pbx {

namespace {

const uint8_t* In(const ByteString& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The codec's tables are large (about 320 KB): one codec per thread, reused
// for every block until ReleaseBlockCodec gives it back. A plain pointer: a
// thread_local with a destructor crashes at thread exit in a statically
// linked Windows program, so every user gives the codec back itself.
TLZWbuffer*& CodecSlot() {
    thread_local TLZWbuffer* codec = nullptr;
    return codec;
}

TLZWbuffer& Codec() {
    TLZWbuffer*& codec = CodecSlot();
    if (codec == nullptr) codec = new TLZWbuffer(15);
    return *codec;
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

void ReleaseBlockCodec() {
    TLZWbuffer*& codec = CodecSlot();
    delete codec;
    codec = nullptr;
}

}  // namespace pbx
