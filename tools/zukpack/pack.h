// zukpack build and unpack: a data file from a folder of section sources, and back.
//
// The folder holds index.txt and the sources it names. Each index line is one piece of the file,
// in file order (blank lines and lines starting with # are skipped):
//   text  NAME  SOURCE  [count=BYTES]
//       A UTF-8 text file; each line becomes one CP437 line. Written as the header, the count
//       line (the number of lines) and the lines, each ended by CR LF. `count=` gives the bytes
//       between the header and the first text line instead (a count line as some other tool
//       wrote it).
//   ansi  NAME  SOURCE  TERMINATOR  [end=BYTES]
//       Raw .ans bytes. Written as the header with CR LF, the bytes, the terminator byte (1-5)
//       and CR LF, or the bytes `end=` gives in place of that last CR LF.
//   raw   SOURCE
//       Bytes copied unchanged: whatever of an unpacked file is no section in the form above.
// BYTES are written with printable ASCII as itself and every other byte (and \) as \xHH.
//
// unpack writes such a folder for any data file: every section that builds back to the same
// bytes becomes a text or ansi source, everything else goes to raw/NN.bin, so BuildIssue on the
// folder always gives the file it came from, byte for byte. (The zukpack build command then
// checks the result and refuses to write a file the magazine would misread.)
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/zukpack/problem.h"

namespace zukpack {

struct IndexEntry {
    enum class Kind { Text, Ansi, Raw } kind = Kind::Text;
    std::string name;    // the section name, UTF-8 (text and ansi)
    std::string source;  // path of the source, relative to the folder
    int terminator = 0;  // ansi
    bool hasCount = false;
    std::string countBytes;  // text with count=: the bytes between header and first line
    bool hasEnd = false;
    std::string endBytes;  // ansi with end=: the bytes after the terminator
    std::size_t line = 0;  // where the entry stands in the index
};

// The most pieces an index may list. Unpack writes at most 61 (the 30 sections and the raw pieces
// between them); an index of millions of lines would otherwise cost a file read each.
inline constexpr std::size_t kMaxIndexEntries = 1000;

// Reads an index; problems name `label` and the line. False when any line is wrong, or when it
// lists more than kMaxIndexEntries pieces (it is then read no further).
bool ParseIndex(std::string_view text, const std::string& label, std::vector<IndexEntry>& entries,
                ProblemList& problems);

// The index line that ParseIndex reads back as `entry`.
std::string FormatIndexEntry(const IndexEntry& entry);

// BYTES as an index option value, and back (false for a malformed value).
std::string EscapeBytes(std::string_view bytes);
bool UnescapeBytes(std::string_view text, std::string& bytes);

// Appends the piece `entry` stands for, built from `source` (the contents of its source file,
// named `sourceLabel` in problems), to `out`. False when the source cannot be built.
bool AppendEntry(const IndexEntry& entry, std::string_view source, const std::string& sourceLabel,
                 std::string& out, ProblemList& problems);

// zukpack build: the data file for the folder `sourceDir`, in `out`. The index and every source
// are read from inside the folder: a symbolic link in it, to a file or a folder, is refused, so a
// downloaded folder cannot pull any other file of the builder's into the data file. False (with
// problems) when something cannot be read or built, or the file would grow past kMaxFileBytes
// (the build stops there); warnings alone leave it true.
bool BuildIssue(const std::filesystem::path& sourceDir, std::string& out, ProblemList& problems);

// What unpack writes for a data file: each piece's index entry and source, in file order, and
// the index itself. Building the pieces again gives back `bytes` exactly.
struct UnpackPlan {
    std::vector<std::pair<IndexEntry, std::string>> pieces;
    std::string index;
    std::size_t texts = 0, pictures = 0, raws = 0;
};
UnpackPlan PlanUnpack(std::string_view bytes, const std::string& dataLabel);

// zukpack unpack: writes the folder for `bytes` into `outDir`, which must be new or empty.
// Returns false (with problems) when it cannot be written; `summary` tells what was written.
bool UnpackIssue(std::string_view bytes, const std::string& dataLabel,
                 const std::filesystem::path& outDir, ProblemList& problems, std::string& summary);

// The largest file zukpack reads or builds: far more than any issue needs, and a bound on what
// the tool holds in memory (the file and four bytes per line).
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// A whole regular file as bytes; false (with a problem) when it cannot be read, is a folder or a
// special file, or is larger than kMaxFileBytes.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, ProblemList& problems);

// Writes `bytes` to `path` through a private temporary file beside it (mkstemp, then rename), so
// a reader never sees half a file and no link is followed.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes,
                    ProblemList& problems);

}  // namespace zukpack
