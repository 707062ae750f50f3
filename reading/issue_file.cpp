// The reader of zuk3.dat over the DOS file services: a buffered stream for the byte rules of
// issue_format, with every DOS call checked. Owns Reader: the file and the SectionName to find.
#include "reading/issue_file.h"

#include <algorithm>
#include <string_view>

#include "platform/runtime.h"

namespace reading {

ReaderState Reader;

namespace {

bool IsOpen() {
    return Reader.IssueFile.handle != platform::dos::kNoHandle;
}

// Loads the next piece of the file into the buffer; ends the program when the read fails.
bool RefillIssueFile(ByteStream& stream) {
    std::size_t got = 0;
    const int result = platform::dos::Read(Reader.IssueFile.handle, Reader.IssueFile.buffer.data(),
                                           Reader.IssueFile.buffer.size(), got);
    if (result != 0) platform::RunError(result);
    stream.data = Reader.IssueFile.buffer.data();
    stream.size = got;
    return got > 0;
}

// Opens the file at its first byte with an empty buffer; returns the DOS result.
int OpenAtStart() {
    const int result = platform::dos::OpenRead(Reader.IssueFile.name, Reader.IssueFile.handle);
    if (result != 0) {
        Reader.IssueFile.handle = platform::dos::kNoHandle;
        return result;
    }
    Reader.IssueFile.buffer.resize(kIssueBufferBytes);
    Reader.IssueFile.stream = ByteStream{};
    Reader.IssueFile.stream.refill = RefillIssueFile;
    return 0;
}

void CheckedClose() {
    const int result = platform::dos::Close(Reader.IssueFile.handle);
    Reader.IssueFile.handle = platform::dos::kNoHandle;
    Reader.IssueFile.stream = ByteStream{};
    if (result != 0) platform::RunError(result);
}

void RequireOpen() {
    if (!IsOpen()) platform::RunError(platform::dos::kFileNotOpen);
}

}  // namespace

int OpenIssueFileAtStart() {
    if (IsOpen()) CheckedClose();
    return OpenAtStart();
}

bool FindSection() {
    if (IsOpen()) CheckedClose();
    if (const int result = OpenAtStart(); result != 0) platform::RunError(result);
    const std::string_view name = std::string_view(Reader.SectionName).substr(0, kLookupRoom);
    if (FindLine(Reader.IssueFile.stream, name)) return true;
    // Park at the end: whatever the view reads next is the end-of-file answer.
    Reader.IssueFile.stream = ByteStream{};
    return false;
}

std::int16_t ReadSectionCount() {
    RequireOpen();
    const CountRead count = ReadCount(Reader.IssueFile.stream);
    switch (count.status) {
        case CountStatus::Absent:
            return 0;
        case CountStatus::Valid:
            return std::min<std::int16_t>(count.value, static_cast<std::int16_t>(kMaxSectionLines));
        case CountStatus::NotANumber:
        case CountStatus::OutOfRange:
            break;
    }
    platform::RunError(platform::dos::kInvalidNumericFormat);
}

std::string ReadSectionLine() {
    RequireOpen();
    std::string line;
    ReadLine(Reader.IssueFile.stream, kSectionLineRoom, line);
    return line;
}

std::uint8_t ReadSectionByte() {
    RequireOpen();
    return ReadByte(Reader.IssueFile.stream);
}

bool IssueFileAtEnd() {
    return !IsOpen() || AtEnd(Reader.IssueFile.stream);
}

std::span<const std::uint8_t> BufferedSectionBytes() {
    RequireOpen();
    ByteStream& s = Reader.IssueFile.stream;
    if (AtEnd(s)) return {};
    return {s.data + s.pos, s.size - s.pos};
}

void SkipSectionBytes(std::size_t count) {
    ByteStream& s = Reader.IssueFile.stream;
    s.pos += std::min(count, s.size - s.pos);
}

void CloseIssueFile() {
    RequireOpen();
    CheckedClose();
}

std::string MissingSectionMessage() {
    return "The section " + Reader.SectionName + " is missing from the issue file.";
}

}  // namespace reading
