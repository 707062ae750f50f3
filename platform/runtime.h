// The run time's one way out of the program: every end unwinds to RunProgram, the exit hook runs
// once, and the exit code comes back to the entry point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A host request to end the program, as a terminating signal (SIGTERM, SIGHUP, SIGINT, ...)
// makes one. Async-signal-safe: the front ends' signal handlers call it, and the headless front
// end and tests may too. The request is acted on at the program's next wait and, between waits,
// by the platform's long loops (file reads, standard output, and so the section lookup and the
// picture stream), which check for it at every piece of work and whenever a signal interrupted
// a read or write that blocked.
void RequestTermination(int signal) noexcept;

// Ends the program as the requested signal does (exit code 128 + signal, the exit hook run, the
// signal handed back to the front end) when a termination is pending; the request is then used
// up. Called by the platform's long loops and waits.
void CheckTermination();

// A line for the user that the program could not say on its own screen (a music recording that
// stopped, say). The platform leaves it here; RunProgram hands every line left during the run
// to the front end, which prints them on standard error once the terminal is itself again.
void LeaveHostMessage(std::string line);

// Runs `entry` as the program: returns its exit code after the hook and any error report, with
// the host messages left during the run.
struct ProgramResult {
    int code = 0;
    int signal = 0;
    std::vector<std::string> messages;
};
ProgramResult RunProgram(void (*entry)());

// The host process's end, for a front end's entry point once its screen is the user's again:
// prints the messages the run left on standard error ("NAME: line"), then, when `signal` is not 0,
// dies of it so that whoever started the program sees how it ended. Returns the exit code to pass
// on (`result.code`, or the signal's code should the signal not end the process).
int EndHostProcess(const ProgramResult& result, int signal, const char* programName);

}  // namespace platform
