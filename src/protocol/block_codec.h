#pragma once
// LZW coding of one whole block as the PBX's whole-block transfers carry it:
// one independent compress stream per block of at most 16384 bytes, into an
// output of at most 16384 bytes.
#include "link/byte_string.h"

namespace pbx {

// Raises the codec's error when the output would exceed 16384 bytes or the
// input is empty.
ByteString CompressWholeBlock(const ByteString& block);
// Raises the codec's error when the output would exceed 16384 bytes.
ByteString DecompressWholeBlock(const ByteString& packed);
// Frees this thread's codec tables, kept from block to block of a transfer;
// the next block makes them again. Every thread that compresses or
// decompresses calls it before it ends.
void ReleaseBlockCodec();

}  // namespace pbx
