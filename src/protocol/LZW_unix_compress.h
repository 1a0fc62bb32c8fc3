#pragma once
// LZW codec of the Unix compress utility (.Z format of compress 4.0: block mode,
// codes of 9 up to 15 bits), without the .Z header: the stream starts with the
// first code. The PBX's whole-block transfers carry every 16384-byte block of a
// table coded this way, one independent stream per block.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace pbx {

// Raised by the codec: output capacity reached, input exhausted, or a damaged
// code stream.
class ELZWError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The codec over abstract byte input and output. Every Compress/Decompress call
// starts from a fresh coder state; the tables are allocated once per object.
class TLZWcompress {
public:
    // MaxBits above 15 is lowered to 15 (the PBX always uses 15); below 9 it is
    // raised to 9, the width every stream starts with.
    explicit TLZWcompress(int MaxBits = 15);
    virtual ~TLZWcompress();
    TLZWcompress(const TLZWcompress&) = delete;
    TLZWcompress& operator=(const TLZWcompress&) = delete;

    // Codes all input into the output; reads the first byte unconditionally
    // (GetByte decides what empty input means). Returns true.
    bool Compress();
    // Decodes the input up to its end; an incomplete last code is ignored.
    // Returns false when the input holds no code at all. A code the stream
    // cannot contain (beyond the next free code, or not a byte where a byte
    // must come) raises ELZWError.
    bool Decompress();

    int MaxBits() const { return maxBits_; }

    static constexpr int kHashSize = 35023;  // compress's table size for 15-bit codes
    static constexpr int kCheckGap = 10000;  // input bytes between compression-ratio checks

protected:
    virtual void PutByte(uint8_t b) = 0;
    virtual uint8_t GetByte() = 0;
    virtual bool HasInput() = 0;

    // Fast paths over memory for TLZWbuffer: same code stream as Compress and
    // Decompress, without a virtual call per byte. *outLen receives the bytes
    // produced; raise like PutByte/GetByte of TLZWbuffer would.
    bool CompressMemory(const uint8_t* in, std::size_t inLen, uint8_t* out, std::size_t outCap,
                        std::size_t* outLen);
    bool DecompressMemory(const uint8_t* in, std::size_t inLen, uint8_t* out, std::size_t outCap,
                          std::size_t* outLen);

private:
    // Coder internals, defined in the implementation file.
    struct Tables;
    struct VirtualIO;

    int maxBits_;
    std::unique_ptr<Tables> tables_;
};

// The codec from one memory buffer into another.
class TLZWbuffer : public TLZWcompress {
public:
    explicit TLZWbuffer(int MaxBits = 15);

    // Both reset the positions, code the input and set OutLen to the bytes
    // produced. Output beyond OutCapacity raises ELZWError
    // "TLZWbuffer.putchar: out_pos>=out_buf_size: N>=N"; compressing empty input
    // raises "TLZWbuffer.getchar: in_pos>=in_buf_size: 0>=0". Nothing is ever
    // written past OutCapacity, but Out beyond OutLen may be used as scratch.
    bool CompressBuffer(const uint8_t* In, std::size_t InLen, std::size_t& OutLen, std::size_t OutCapacity,
                        uint8_t* Out);
    bool DecompressBuffer(const uint8_t* In, std::size_t InLen, std::size_t& OutLen, std::size_t OutCapacity,
                          uint8_t* Out);

    static std::string PutCharMessage(std::size_t pos, std::size_t size);
    static std::string GetCharMessage(std::size_t pos, std::size_t size);

protected:
    void PutByte(uint8_t b) override;
    uint8_t GetByte() override;
    bool HasInput() override;

private:
    using MemoryCoder = bool (TLZWcompress::*)(const uint8_t*, std::size_t, uint8_t*, std::size_t, std::size_t*);
    // Sets the buffers up as PutByte/GetByte see them and runs one memory coder.
    bool OverBuffers(const uint8_t* In, std::size_t InLen, std::size_t& OutLen, std::size_t OutCapacity,
                     uint8_t* Out, MemoryCoder coder);

    const uint8_t* inBuf_ = nullptr;
    std::size_t inLen_ = 0;
    std::size_t inPos_ = 0;
    uint8_t* outBuf_ = nullptr;
    std::size_t outCap_ = 0;
    std::size_t outPos_ = 0;
};

}  // namespace pbx
