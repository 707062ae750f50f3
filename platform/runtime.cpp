// Program termination: the exit hook and the run-time error report.
#include "platform/runtime.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/machine_state.h"

namespace platform {

using detail::M;

ExitProcedure& ExitHook() {
    return M.exitHook;
}

void EndProgram(int code) {
    // runError stays 0, so RunProgram writes no report for a normal Halt.
    throw ProgramExit{code, 0, 0};
}

void RunError(int code) {
    // The code serves as both the exit code and the reported error number.
    throw ProgramExit{code, code, 0};
}

namespace {

// The signal of a pending termination request, 0 for none. Outside the machine: a signal
// handler writes it, and only a lock-free atomic may be touched there.
std::atomic<int> pendingTermination{0};
// Only a lock-free atomic may be touched from a signal handler, so a platform without one does not
// build.
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void RequestTermination(int signal) noexcept {
    pendingTermination.store(signal, std::memory_order_relaxed);
}

void CheckTermination() {
    // The plain load is the cheap path taken at every piece of work; the exchange then takes and
    // clears the request in one step, so a request ends the program once and a signal arriving
    // after the exchange stays pending.
    if (pendingTermination.load(std::memory_order_relaxed) == 0) return;
    const int signal = pendingTermination.exchange(0, std::memory_order_relaxed);
    if (signal != 0) throw ProgramExit{SignalExitCode(signal), 0, signal};
}

void detail::BetweenWaits(bool interrupted) {
    // A pending termination ends the program before the front end is told of the wait.
    CheckTermination();
    if (M.frontEnd != nullptr) M.frontEnd->Busy(interrupted);
}

void LeaveHostMessage(std::string line) {
    M.hostMessages.push_back(std::move(line));
}

namespace detail {

void ForgetTerminationRequest() {
    pendingTermination.store(0, std::memory_order_relaxed);
}

}  // namespace detail

namespace {

const char* RunErrorText(int code) {
    switch (code) {
        case dos::kFileNotFound:
            return "file not found";
        case dos::kPathNotFound:
            return "path not found";
        case dos::kTooManyOpenFiles:
            return "too many open files";
        case dos::kAccessDenied:
            return "file access denied";
        case dos::kInvalidHandle:
            return "invalid file handle";
        case dos::kWriteFault:
            return "write fault";
        case dos::kReadFault:
            return "read fault";
        case dos::kDiskReadError:
            return "disk read error";
        case dos::kDiskWriteError:
            return "disk write error";
        case dos::kFileNotOpen:
            return "file not open";
        case dos::kInvalidNumericFormat:
            return "invalid numeric format";
        default:
            // A code without a text gives a report of the number alone.
            return nullptr;
    }
}

}  // namespace

ProgramResult RunProgram(void (*entry)()) {
    // All fields start at zero, so an entry that returns normally gives exit code 0, no report and
    // no signal.
    ProgramExit end{};
    try {
        entry();
    } catch (const ProgramExit& e) {
        end = e;
    }
    if (M.exitHook != nullptr) {
        ExitProcedure hook = M.exitHook;
        // The hook is cleared before it runs, so it runs at most once; a ProgramExit it throws is
        // swallowed and the first end's code stands.
        M.exitHook = nullptr;
        try {
            hook();
        } catch (const ProgramExit&) {
        }
    }
    if (end.runError != 0) {
        M.breakPending = false;
        std::string report = "Runtime error " + std::to_string(end.runError);
        if (const char* text = RunErrorText(end.runError)) report += std::string(": ") + text;
        try {
            console::WriteLine(report);
        } catch (const ProgramExit&) {
        }
    }
    // The exchange moves the messages out and leaves the machine's list empty for the next run.
    return ProgramResult{end.code, end.signal, std::exchange(M.hostMessages, {})};
}

int EndHostProcess(const ProgramResult& result, int signal, const char* programName) {
    for (const std::string& line : result.messages)
        std::fprintf(stderr, "%s: %s\n", programName, line.c_str());
    if (signal == 0) return result.code;
    ::signal(signal, SIG_DFL);
    // The default action is restored and the signal unblocked so that raise kills the process; if
    // that action does not end it, the shell-style code is returned.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    return SignalExitCode(signal);
}

}  // namespace platform
