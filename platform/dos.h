// DOS file services and standard output. Results are DOS error numbers, 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::dos {

// DOS error numbers, as the file services return them and as the run time reports them.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kSeekError = 25;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
// Run-time error numbers of the same series, for what DOS itself has no number for.
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;  // also: the disk is full
inline constexpr int kFileNotOpen = 103;
inline constexpr int kInvalidNumericFormat = 106;

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// Files a program may have open at once; handles run from 0 to kMaxOpenFiles - 1.
inline constexpr int kMaxOpenFiles = 15;

// Opens an existing file of the current directory for reading. Names match regardless of case,
// as on DOS. Only a plain file name is accepted (no directory part), and only a regular file: a
// DOS program never met a FIFO or a device, so one is "file not found" and a folder "access
// denied", found without waiting on the FIFO's other end.
int OpenRead(const std::string& name, Handle& handle);

// The entry of `folder` that OpenRead opens for the plain file name `name` there: `name` itself
// when it is a regular file, else the regular file whose name matches regardless of case and sorts
// first in byte order, whatever order the folder lists its entries in; empty when no regular file
// matches. zuk3 asks it whether a folder holds its issue, so the folder it picks is one the file
// open agrees with.
std::string RegularFileNamed(const std::string& folder, const std::string& name);

// Reads up to `count` bytes; `got` < `count` only at the end of the file. A pending termination
// (RequestTermination) or Ctrl-Break ends the program here, also while the read blocks.
int Read(Handle handle, void* buffer, std::size_t count, std::size_t& got);

// Moves the read position to `offset` from the start.
int Seek(Handle handle, std::uint64_t offset);

// The file's length in bytes (DOS finds it with a seek to the end); the position is kept.
int FileSize(Handle handle, std::uint64_t& bytes);

int Close(Handle handle);

// Writes to standard output (handle 1). While it is the console, an ANSI driver draws the bytes;
// when redirected, they go to the file unchanged. A pending termination or Ctrl-Break ends the
// program here.
int WriteStdout(const void* bytes, std::size_t count);

// True when `handle` is an open file of the program.
bool IsOpen(Handle handle);

// True when standard output is the console.
bool StdoutIsConsole();

}  // namespace platform::dos
