#pragma once
// Inside the workbook module: the compound file's own layer, one per platform
// (libgsf in compound_file_posix.cpp, ole32 in compound_file_win32.cpp). The
// checks and messages around it are shared (compound_file.cpp).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/biff.h"

namespace pbx::workbook_detail {

// A compound file in memory, opened for reading its top-level streams.
class TCompoundStorage {
public:
    // FormatError ("the OLE2 compound file is damaged (...)") when the bytes
    // cannot be opened as one. The bytes must outlive the object.
    TCompoundStorage(const unsigned char* bytes, size_t size);
    ~TCompoundStorage();
    TCompoundStorage(const TCompoundStorage&) = delete;
    TCompoundStorage& operator=(const TCompoundStorage&) = delete;

    // The names of the streams in the root storage, in the file's order.
    std::vector<std::string> StreamNames() const;
    // The size of the named stream; -1 when it cannot be opened.
    int64_t StreamSize(const std::string& name) const;
    // The first `size` bytes of the named stream; false when they cannot be read whole.
    bool ReadStream(const std::string& name, char* out, size_t size) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

}  // namespace pbx::workbook_detail
