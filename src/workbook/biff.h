#pragma once
// Inside the workbook module: the BIFF8 stream and the compound file around it.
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

// The "Workbook" stream of an OLE2 compound file in memory; FormatError when
// the bytes are no compound file or hold no BIFF8 workbook stream.
ByteString ReadCompoundWorkbookStream(const void* data, size_t size);
// An OLE2 compound file holding the given "Workbook" stream.
ByteString BuildCompoundFile(const ByteString& workbook_stream);

// Replaces (or creates) the file at path with the bytes: written to a new file
// in the same folder, flushed, then renamed over the target. Raises
// EWorkbookError naming the file.
void WriteFileAtomically(const std::string& path, const ByteString& bytes);
// The whole file; EWorkbookError naming the file.
ByteString ReadWholeFile(const std::string& path, size_t max_size);

}  // namespace pbx::workbook_detail
