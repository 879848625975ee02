// Files written so that no reader ever sees them half done, and opened so
// that a FIFO or a device at the path never blocks the run.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace fchba {

// Replaces the file at `path` whole: `write` fills a new temporary file in
// the same folder (created exclusively, with the mode a new file gets),
// which is flushed to disk and renamed over the path. Afterwards the path
// names a regular file holding everything `write` wrote, or, when
// anything failed (`write` returned false, a write, flush or close failed),
// is exactly as it was, and the temporary file is gone. A link at the path
// is replaced, never followed; a path that names anything else but a
// regular file (a folder, a FIFO, a device) is refused.
bool ReplaceFile(const std::string& path, const std::function<bool(FILE*)>& write);

// Opens the file at `path` for appending, creating it when missing; null
// when it cannot be opened, is a link (never followed) or is not a regular
// file. Never blocks.
FILE* OpenRegularFileForAppend(const std::string& path);

}  // namespace fchba
