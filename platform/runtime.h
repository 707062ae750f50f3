// The run time's one way out of the program: every end unwinds to RunProgram, the exit hook runs
// once, and the exit code comes back to the entry point.
#pragma once

#include <cstdint>

namespace platform {

// Exit codes of the ends the host causes: a terminating signal gives 128 + its number, as a shell
// reports it; Ctrl-Break gives 255.
inline constexpr int kCtrlBreakExitCode = 255;
inline constexpr int SignalExitCode(int signal) {
    return 128 + signal;
}

// Thrown to end the program; caught only by RunProgram.
struct ProgramExit {
    int code = 0;
    int runError = 0;  // nonzero: a run-time error report is written after the exit hook
    int signal = 0;    // nonzero: ended by this host signal (the front end re-raises it)
};

// The program's termination procedure; empty at start. Runs exactly once at the end, if set.
// The program sets it by assigning to ExitHook(); the machine keeps it, and a reset empties it.
using ExitProcedure = void (*)();
ExitProcedure& ExitHook();

// Ends the program with `code` (Halt).
[[noreturn]] void EndProgram(int code);

// Ends the program with a run-time error: the exit hook runs, then the one-line report
// "Runtime error N: text" is written through the console, and the exit code is N.
[[noreturn]] void RunError(int code);

// Runs `entry` as the program: returns its exit code after the hook and any error report.
struct ProgramResult {
    int code = 0;
    int signal = 0;
};
ProgramResult RunProgram(void (*entry)());

}  // namespace platform
