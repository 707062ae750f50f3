// Recordings: the file the wav and raw outputs write, named by a driver file's `file` (a plain
// .wav or .raw name of the issue folder, see driver_file.h).
//
// No other file can be touched. The engine never opens the named file. It checks that the name
// may be replaced: nothing is there, or a regular file of one name that may be written. It then
// creates the recording under a hidden name of its own in the same folder, one per recording
// name (".zuk3-recording-" and the name; O_CREAT|O_EXCL, so a new file, never one that was there,
// never through a link), holds a lock on it (flock) for as long as it records, hands libmikmod
// that file by its descriptor, and when the output has closed, makes the WAV header count the
// bytes the file holds and renames the file over the name, after the same check again (a name
// that may not be replaced then leaves the recording under a hidden name of its own, with a
// message). Whatever another process does to the name meanwhile, no other file is written,
// emptied or replaced through it. A recording that never got a sample is removed, so a start that
// fails leaves an earlier recording of the name as it was.
//
// The lock is the lock on the name: while one program records a name, another that would record
// the same name in the folder records nothing and says why, so neither replaces the other's
// recording. A hidden recording file that no program holds locked was left by a run that was
// killed; the next recording in the folder removes it. Should the hidden file be replaced during
// the run (by a link, a folder, another file), the recording is copied from the engine's open
// descriptor into a new file, which is then named as the recording would have been.
#pragma once

#include <cstdint>
#include <string>

namespace platform::music::detail {

// libmikmod's WAV header (16-bit PCM) and the bytes of one stereo 16-bit frame.
inline constexpr std::uint64_t kWavHeaderBytes = 44;
inline constexpr std::uint64_t kFrameBytes = 4;

struct Recording {
    int fd = -1;            // the engine's descriptor of the file, locked; -1: no recording
    int folder = -1;        // the folder it is made in (the DOS current directory then)
    std::string name;       // the driver file's name for it
    std::string temporary;  // its hidden name until it is done
};

// Creates the recording for the driver file's `name` in the current folder, after removing the
// hidden files of recordings that killed runs left there. False, with `why` (words that follow the
// name in a message: "is a link", "is being recorded by another program ...", "cannot be created
// here: ..."), when the name may not be replaced, another program records it, or the folder takes
// no new file; nothing else is changed then.
bool CreateRecording(const std::string& name, Recording& out, std::string& why);

// The path libmikmod opens to write the recording: the engine's own descriptor through /proc,
// so nothing in the folder can change which file that is; the hidden name where there is no /proc
// (the web page's file system).
std::string RecordingPath(const Recording& recording);

// How the output left the recording.
struct RecordingEnd {
    bool wav = true;  // the file starts with a WAV header; false: raw frames only
    int mixRate = 44100;
    std::uint64_t bytesMixed = 0;  // what the output mixed for the file
    bool outputClosed = true;      // false: a stuck playback thread may still write to it
};

// After the output: makes a closed recording true to the bytes that reached it (a WAV header
// counting exactly the whole frames that are there) and gives it its name, or removes it when it
// holds no sound. Leaves a message for the user when fewer bytes went in than were mixed, when
// the hidden file was replaced during the run (the recording is then copied), or when the name
// may not or cannot be given. The recording is then none.
void FinishRecording(Recording& recording, const RecordingEnd& end);

// Removes the recording of an output that did not open. The recording is then none.
void DropRecording(Recording& recording);

}  // namespace platform::music::detail
