// DOS file services and standard output. Results are DOS error numbers, 0 for success:
// 2 file not found, 3 path not found, 4 too many open files, 5 access denied, 6 invalid handle,
// 29 write fault, 30 read fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::dos {

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// Opens an existing file of the current directory for reading. Names match regardless of case,
// as on DOS. Only a plain file name is accepted (no directory part).
int OpenRead(const std::string& name, Handle& handle);

// Reads up to `count` bytes; `got` < `count` only at the end of the file.
int Read(Handle handle, void* buffer, std::size_t count, std::size_t& got);

// Moves the read position to `offset` from the start.
int Seek(Handle handle, std::uint64_t offset);

int Close(Handle handle);

// Writes to standard output (handle 1). While it is the console, an ANSI driver draws the bytes;
// when redirected, they go to the file unchanged.
int WriteStdout(const void* bytes, std::size_t count);

// True when `handle` is an open file of the program.
bool IsOpen(Handle handle);

// True when standard output is the console.
bool StdoutIsConsole();

}  // namespace platform::dos
