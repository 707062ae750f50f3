// The reader of zuk3.dat over the DOS file services: a buffered stream for the byte rules of
// issue_format, with every DOS call checked.
#include "reading/issue_file.h"

#include <algorithm>
#include <string_view>

#include "platform/runtime.h"

namespace reading {

IssueFileState IssueFile;
std::string SectionName;

namespace {

bool IsOpen() {
    return IssueFile.handle != platform::dos::kNoHandle;
}

// Loads the next piece of the file into the buffer; ends the program when the read fails.
bool RefillIssueFile(ByteStream& stream) {
    std::size_t got = 0;
    const int result = platform::dos::Read(IssueFile.handle, IssueFile.buffer.data(),
                                           IssueFile.buffer.size(), got);
    if (result != 0) platform::RunError(result);
    stream.data = IssueFile.buffer.data();
    stream.size = got;
    return got > 0;
}

// Opens the file at its first byte with an empty buffer; returns the DOS result.
int OpenAtStart() {
    const int result = platform::dos::OpenRead(IssueFile.name, IssueFile.handle);
    if (result != 0) {
        IssueFile.handle = platform::dos::kNoHandle;
        return result;
    }
    IssueFile.buffer.resize(kIssueBufferBytes);
    IssueFile.stream = ByteStream{};
    IssueFile.stream.refill = RefillIssueFile;
    return 0;
}

void CheckedClose() {
    const int result = platform::dos::Close(IssueFile.handle);
    IssueFile.handle = platform::dos::kNoHandle;
    IssueFile.stream = ByteStream{};
    if (result != 0) platform::RunError(result);
}

void RequireOpen() {
    if (!IsOpen()) platform::RunError(platform::dos::kFileNotOpen);
}

}  // namespace

void ResetReaderState() {
    IssueFile = {};
    SectionName.clear();
}

int OpenIssueFileAtStart() {
    if (IsOpen()) CheckedClose();
    return OpenAtStart();
}

bool FindSection() {
    if (IsOpen()) CheckedClose();
    if (const int result = OpenAtStart(); result != 0) platform::RunError(result);
    const std::string_view name = std::string_view(SectionName).substr(0, kLookupRoom);
    if (FindLine(IssueFile.stream, name)) return true;
    // Park at the end: whatever the view reads next is the end-of-file answer.
    IssueFile.stream = ByteStream{};
    return false;
}

std::int16_t ReadSectionCount() {
    RequireOpen();
    const CountRead count = ReadCount(IssueFile.stream);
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
    ReadLine(IssueFile.stream, kSectionLineRoom, line);
    return line;
}

std::uint8_t ReadSectionByte() {
    RequireOpen();
    return ReadByte(IssueFile.stream);
}

bool IssueFileAtEnd() {
    return !IsOpen() || AtEnd(IssueFile.stream);
}

void CloseIssueFile() {
    RequireOpen();
    CheckedClose();
}

std::string MissingSectionMessage() {
    return "The section " + SectionName + " is missing from the issue file.";
}

}  // namespace reading
