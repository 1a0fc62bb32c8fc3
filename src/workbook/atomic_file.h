#pragma once
// Replacing a file so that a reader never sees it half written: a new file in
// the same folder, flushed to disk, then renamed over the target. Workbooks and
// programme files are written this way.
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace pbx {

// Why a file could not be replaced, without the file's name: the caller says
// which file and what kind it is.
class EFileReplaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces (or creates) the file at path: `write` fills a new file beside it
// named ".pbxprog-XXXXXXXX" + tempSuffix (raising EFileReplaceError for its own
// failures), which is flushed, synced and renamed over the target. An existing
// target keeps its permissions; on any failure it stays as it was and the new
// file is removed. Raises EFileReplaceError.
void ReplaceFileAtomically(const std::string& path, const std::string& tempSuffix,
                           const std::function<void(FILE*)>& write);

}  // namespace pbx
