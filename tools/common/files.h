// The host tools' file access. The tools read files a person names and write files the build or a
// person names; neither may hang on a FIFO or a device, hold an unbounded file in memory, or let
// a link planted under a predictable temporary name redirect a write.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tools {

// Reads the regular file `path` whole into `bytes`. Refuses a folder, a FIFO, a device or any
// other special file (without blocking on it) and a file of more than `maxBytes`. Returns an
// empty string on success, else why the file cannot be read, to follow its name in a message.
std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                            std::string& bytes);

// Reads the regular file `relative` of the folder `folder` as ReadRegularFile does, walking to it
// one name at a time from the folder and following no symbolic link on the way (openat with
// O_NOFOLLOW at each step), so a file a folder lists is the folder's own: a link in it, to a file
// or to a folder, is refused with a message naming the link. `relative` must not leave the folder
// (no "..", not absolute). `folder` itself is opened as given.
std::string ReadRegularFileInside(const std::filesystem::path& folder,
                                  const std::filesystem::path& relative, std::size_t maxBytes,
                                  std::string& bytes);

// Writes `bytes` to `path`: into a new temporary file that mkstemp makes in the same folder, then
// renamed over `path`, so a reader sees the old file or the whole new one and a link at `path`
// is replaced, not followed. Returns an empty string on success, else why it failed (the
// temporary file is removed).
std::string WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// "N MiB" or "N bytes", for messages about caps.
std::string SizeText(std::size_t bytes);

}  // namespace tools
