#pragma once
// Replacing a file so that a reader never sees it half written: a new file in
// the same folder, flushed to disk, then renamed over the target. Workbooks,
// programme files and the desktop program's saves are all written this way,
// under the same rules for the target:
// - a target that is not a regular file (a device, a FIFO, a socket, a
//   folder) is refused, naming what it is;
// - a symbolic link is followed to the file it names (also a link to a file
//   that does not exist yet), and that file is replaced in its own folder, so
//   the link keeps pointing at the new content;
// - a read-only file is refused, even where the user could replace it;
// - on any failure (a full disk, a file size limit, ...) the old file stays as
//   it was and the new one is removed.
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

// Replaces (or creates) the file at path: `write` fills a new file beside the
// target named ".pbxprog-XXXXXXXX" + tempSuffix (raising EFileReplaceError
// for its own failures), which is flushed, synced and renamed over it. An
// existing target keeps its permissions. Raises EFileReplaceError.
void ReplaceFileAtomically(const std::string& path, const std::string& tempSuffix,
                           const std::function<void(FILE*)>& write);

// The file a write to `path` replaces: `path` itself, or the file its
// symbolic links lead to. Raises EFileReplaceError for a loop of links.
std::string FileToReplace(const std::string& path);

}  // namespace pbx
