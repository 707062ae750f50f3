// The issue data file zuk3.dat as the views read it: the start-up check opens it once, and every
// view reopens it, finds its section, reads the body and closes it again. The file is read through
// a buffer of its own; every open, read and close is checked, and a failure ends the program with
// the run-time error report and the DOS error number (106 for a malformed count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "reading/issue_format.h"

namespace reading {

inline constexpr std::size_t kIssueBufferBytes = 64 * 1024;

// A DOS file read through a buffer of its own: closed, or open with its read buffer, position and
// Ctrl-Z mark in `stream`.
struct BufferedFile {
    std::string name;
    platform::dos::Handle handle = platform::dos::kNoHandle;
    std::vector<std::uint8_t> buffer{};  // kIssueBufferBytes, taken at the first open
    ByteStream stream{};
};

struct ReaderState {
    // The one handle on zuk3.dat, shared by the start-up check and the views.
    BufferedFile IssueFile{.name = "zuk3.dat"};
    // The section the next view shows; set by the menus (up to 255 characters are compared).
    std::string SectionName;
};
// `Reader = {}` puts the reader back at program start: the file forgotten (the machine reset
// closes its files), SectionName empty.
extern ReaderState Reader;

// Start-up check: opens the file and returns the DOS result (0, or e.g. 2 when it is missing)
// without ending the program; on success the file stays open, unread.
int OpenIssueFileAtStart();

// Reopens the file at its start and scans to the first line equal to SectionName. True: the next
// read starts right after that line's end. False: the section is not in the file (the scan reached
// the end, or a Ctrl-Z hiding the rest); the file stays open at its end, so every read yields the
// end-of-file answer, and the view shows MissingSectionMessage().
bool FindSection();

// The count of a text section: 0 when the file ends first, the value otherwise, capped at
// kMaxSectionLines (a longer section shows its first 500 lines). Ends the program with run-time
// error 106 when the word is not a 16-bit signed number.
std::int16_t ReadSectionCount();

// The next text line, at most 64 characters; the rest of the line is skipped. Empty at the end of
// the file and at a Ctrl-Z, which no later line read passes.
std::string ReadSectionLine();

// The next byte of the file, unchanged (CR, LF and Ctrl-Z are data here); 26 at the end.
std::uint8_t ReadSectionByte();

// True when no byte is left to read: the ANSI show asks before each byte read, so a picture
// without its terminator ends at the end of the file.
bool IssueFileAtEnd();

// The next bytes of the file as they stand in the reader's buffer (refilled first when it has run
// dry), without reading them; empty at the end of the file. With SkipSectionBytes, the ANSI show
// copies a picture a buffer at a time instead of byte by byte.
std::span<const std::uint8_t> BufferedSectionBytes();

// Reads past `count` bytes of those BufferedSectionBytes returned.
void SkipSectionBytes(std::size_t count);

// Closes the file (run-time error 103 when it is not open).
void CloseIssueFile();

// The line a view shows, inside the view, when FindSection found nothing.
std::string MissingSectionMessage();

}  // namespace reading
