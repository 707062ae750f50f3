// Recordings: the file the wav and raw outputs write, named by a driver file's `file` (a plain
// .wav or .raw name of the issue folder, see driver_file.h). The engine creates the file itself
// (no link followed, nothing but a regular file of one name written) and hands it to libmikmod by
// its descriptor. When the output has closed, the engine makes the WAV header count the bytes
// that are in the file, and when fewer went in than were mixed (a full disk) it leaves a message
// for the front end to print.
#pragma once

#include <cstdint>
#include <string>

namespace platform::music::detail {

// libmikmod's WAV header (16-bit PCM) and the bytes of one stereo 16-bit frame.
inline constexpr std::uint64_t kWavHeaderBytes = 44;
inline constexpr std::uint64_t kFrameBytes = 4;

struct Recording {
    int fd = -1;       // the engine's descriptor of the file; -1: no recording
    std::string name;  // the driver file's name for it
};

// Creates (or empties) the recording file `name` of the current folder: never through a link
// (O_NOFOLLOW), never a FIFO or device (found without blocking), never a file that has other
// names (a hard link). False when it cannot.
bool CreateRecording(const std::string& name, Recording& out);

// The path libmikmod opens to write the recording: the engine's own descriptor through /proc,
// so nothing in the folder can change which file that is; the plain name where /proc is not there.
std::string RecordingPath(const Recording& recording);

// How the output left the recording.
struct RecordingEnd {
    bool wav = true;  // the file starts with a WAV header; false: raw frames only
    int mixRate = 44100;
    std::uint64_t bytesMixed = 0;  // what the output mixed for the file
    bool outputClosed = true;      // false: a stuck playback thread may still write to it
};

// After the output: makes a closed recording true to the bytes that reached it (a WAV header
// counting exactly the whole frames that are there, or an empty file when not even a header
// fits), and, when fewer bytes went in than were mixed, leaves a message for the user. The
// recording is then none.
void FinishRecording(Recording& recording, const RecordingEnd& end);

// Closes the recording of an output that did not open. The recording is then none.
void DropRecording(Recording& recording);

}  // namespace platform::music::detail
