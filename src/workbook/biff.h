#pragma once
// Inside the workbook module: the BIFF8 stream and the compound file around it.
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/byte_string.h"
#include "workbook/workbook.h"

namespace pbx::workbook_detail {

// What is wrong with a file, without the file's name (the caller adds it).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The "Workbook" stream of the workbook.
ByteString BuildWorkbookStream(const std::vector<std::unique_ptr<TWorksheet>>& sheets);
// The sheets of a "Workbook" stream; FormatError when it is no readable BIFF8.
std::vector<std::unique_ptr<TWorksheet>> ParseWorkbookStream(std::string_view stream);

// Bytes read from a file or a stream (not zero-filled first: large workbooks
// are read faster).
struct TBuffer {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// The "Workbook" stream of an OLE2 compound file in memory; FormatError when
// the bytes are no compound file or hold no BIFF8 workbook stream.
TBuffer ReadCompoundWorkbookStream(const void* data, size_t size);
// An OLE2 compound file holding the given "Workbook" stream, written into the
// file, or returned.
void WriteCompoundFile(const ByteString& workbook_stream, FILE* file);
ByteString BuildCompoundFile(const ByteString& workbook_stream);

// Replaces (or creates) the file at path: `write` fills a new file in the same
// folder (raising FormatError on failure), which is flushed to disk and then
// renamed over the target. Raises EWorkbookError naming the file; the old file
// stays as it was on any failure.
void WriteFileAtomically(const std::string& path, const std::function<void(FILE*)>& write);
// The whole file; EWorkbookError naming the file.
TBuffer ReadWholeFile(const std::string& path, size_t max_size);

}  // namespace pbx::workbook_detail
