// Program termination: the exit hook and the run-time error report.
#include "platform/runtime.h"

#include <string>

#include "platform/console.h"
#include "platform/machine_state.h"

namespace platform {

ExitProcedure ExitHook = nullptr;

void EndProgram(int code) {
    throw ProgramExit{code, 0, 0};
}

void RunError(int code) {
    throw ProgramExit{code, code, 0};
}

namespace {

const char* RunErrorText(int code) {
    switch (code) {
        case 2:
            return "file not found";
        case 3:
            return "path not found";
        case 4:
            return "too many open files";
        case 5:
            return "file access denied";
        case 6:
            return "invalid file handle";
        case 29:
            return "write fault";
        case 30:
            return "read fault";
        case 100:
            return "disk read error";
        case 101:
            return "disk write error";
        case 103:
            return "file not open";
        case 106:
            return "invalid numeric format";
        default:
            return nullptr;
    }
}

}  // namespace

ProgramResult RunProgram(void (*entry)()) {
    ProgramExit end{};
    try {
        entry();
    } catch (const ProgramExit& e) {
        end = e;
    }
    if (ExitHook != nullptr) {
        ExitProcedure hook = ExitHook;
        ExitHook = nullptr;
        try {
            hook();
        } catch (const ProgramExit&) {
        }
    }
    if (end.runError != 0) {
        detail::M.breakPending = false;
        std::string report = "Runtime error " + std::to_string(end.runError);
        if (const char* text = RunErrorText(end.runError)) report += std::string(": ") + text;
        try {
            console::WriteLine(report);
        } catch (const ProgramExit&) {
        }
    }
    return ProgramResult{end.code, end.signal};
}

}  // namespace platform
