// The host signals a real-time front end takes: the ones that end the program, any others the
// front end asks for (the terminal's resize, suspend and continue), and, for a front end that
// must put something back before the process dies, the crash signals. Each arrival of the first
// two kinds is written to a self-pipe that the front end's wait watches; an ending one is also a
// termination request (platform::RequestTermination), which the platform's long loops notice
// between waits. This is the one place that installs the program's signal handlers and puts the
// previous ones back.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <vector>

namespace host {

// The signals that end the program, as they would end any program: SIGTERM, SIGHUP, SIGINT,
// SIGQUIT and SIGPIPE. The program's exit path runs, and the process then dies of the signal.
bool IsTerminating(int sig);

// The signals of a crash: SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL.
bool IsCrash(int sig);

// Run by the crash handler before the process dies of the crash: async-signal-safe calls only.
using CrashCleanup = void (*)();

class SignalPipe {
  public:
    // Installs the handlers of the ending signals, of `others`, and of `interrupting`. Call it on
    // the program's thread. The ending signals and `interrupting` (the terminal's SIGIO: input
    // arrived) reach the program's own thread, passed on from any other, and do not restart what
    // they interrupt: a read that blocks returns for them, and the program looks at what came.
    // With `onCrash`, a crash signal runs it once, then the process dies of the signal as it
    // would have without the handler.
    explicit SignalPipe(std::initializer_list<int> others = {},
                        std::initializer_list<int> interrupting = {},
                        CrashCleanup onCrash = nullptr);
    // Puts the previous handlers back.
    ~SignalPipe();

    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // The read end of the self-pipe: readable when a signal arrived. Non-blocking.
    int fd() const;
    // True when a signal arrived that Take has not taken yet.
    static bool Queued();
    // The signals that arrived, in arrival order.
    void Take(std::vector<int>& out);
    // Writes `byte` into the pipe as if a signal had arrived (a front end's own wake-up).
    static void Post(unsigned char byte);

  private:
    std::vector<int> signals_;
    std::vector<struct sigaction> previous_;
};

}  // namespace host
