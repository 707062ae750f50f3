// The self-pipe signal handlers of the real-time front ends.
#include "frontends/host/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/runtime.h"

namespace host {

namespace {

// The ending signals are always installed and always interrupt; IsTerminating tests membership in
// this list.
constexpr int kTerminating[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};
// These get handlers only when the constructor is given a non-null onCrash.
constexpr int kCrashes[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// What the handler reaches: set before it is installed.
int gSelfPipe[2] = {-1, -1};
// Set by the constructor to the thread that builds the SignalPipe; QueueSignal forwards
// interrupting signals there.
pthread_t gProgramThread{};
// Set by QueueSignal and Post and cleared by Take before it drains, so a byte written during a
// drain leaves it set again.
volatile std::sig_atomic_t gQueued = 0;
// Indexed by signal number; set for the ending and interrupting signals and cleared again by the
// destructor.
volatile std::sig_atomic_t gInterrupting[NSIG] = {};  // 1: the signal interrupts the program
CrashCleanup gOnCrash = nullptr;

extern "C" void QueueSignal(int sig) {
    // Saved and restored because write and pthread_kill may change errno under the code the signal
    // interrupted.
    const int savedErrno = errno;
    // On any other thread the signal is re-sent to the program thread, whose own handler run then
    // queues it, so each arrival is written once.
    if (gInterrupting[sig] != 0 && !pthread_equal(pthread_self(), gProgramThread)) {
        // The program may be blocked in a read on its own thread: interrupt it there.
        ::pthread_kill(gProgramThread, sig);
        errno = savedErrno;
        return;
    }
    const auto byte = static_cast<unsigned char>(sig);
    // The pipe is non-blocking, so a full pipe never stalls the handler; the write's result is
    // ignored.
    [[maybe_unused]] const ssize_t n = ::write(gSelfPipe[1], &byte, 1);
    gQueued = 1;
    if (IsTerminating(sig)) platform::RequestTermination(sig);
    errno = savedErrno;
}

// Runs with the default action already restored (SA_RESETHAND) and the signal not blocked
// (SA_NODEFER): the front end puts back what it must, then the process dies of `sig`.
extern "C" void OnCrash(int sig) {
    // gOnCrash is read once into a local before the call.
    if (const CrashCleanup cleanup = gOnCrash; cleanup != nullptr) cleanup();
    ::raise(sig);
}

}  // namespace

bool IsTerminating(int sig) {
    for (const int s : kTerminating) {
        if (s == sig) return true;
    }
    return false;
}

bool IsCrash(int sig) {
    for (const int s : kCrashes) {
        if (s == sig) return true;
    }
    return false;
}

SignalPipe::SignalPipe(std::initializer_list<int> others, std::initializer_list<int> interrupting,
                       CrashCleanup onCrash) {
    // The pipe is created only once per process; a later SignalPipe reuses it. On failure both
    // ends stay -1, so reads and writes on it fail.
    if (gSelfPipe[0] < 0 && ::pipe2(gSelfPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        gSelfPipe[0] = gSelfPipe[1] = -1;
    }
    gProgramThread = pthread_self();
    // Order matters: only the ending and interrupting signals are flagged in gInterrupting, before
    // `others` are appended, so `others` get SA_RESTART.
    signals_.assign(std::begin(kTerminating), std::end(kTerminating));
    signals_.insert(signals_.end(), interrupting.begin(), interrupting.end());
    for (const int sig : signals_) gInterrupting[sig] = 1;
    signals_.insert(signals_.end(), others.begin(), others.end());
    gOnCrash = onCrash;
    if (onCrash != nullptr) signals_.insert(signals_.end(), std::begin(kCrashes), std::end(kCrashes));
    // previous_[i] holds the old action of signals_[i], which the destructor puts back.
    previous_.resize(signals_.size());
    for (std::size_t i = 0; i < signals_.size(); ++i) {
        const int sig = signals_[i];
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (IsCrash(sig)) {
            action.sa_handler = OnCrash;
            // SA_RESETHAND makes the raise in OnCrash hit the default action; SA_NODEFER keeps
            // that raise from being blocked inside the handler.
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
        } else {
            action.sa_handler = QueueSignal;
            // Without SA_RESTART, a read blocked on the program thread returns EINTR for these.
            action.sa_flags = gInterrupting[sig] != 0 ? 0 : SA_RESTART;
        }
        ::sigaction(sig, &action, &previous_[i]);
    }
}

SignalPipe::~SignalPipe() {
    for (std::size_t i = 0; i < signals_.size(); ++i) {
        ::sigaction(signals_[i], &previous_[i], nullptr);
        // Cleared so a later SignalPipe with other choices starts from nothing.
        gInterrupting[signals_[i]] = 0;
    }
    gOnCrash = nullptr;
}

int SignalPipe::fd() const {
    return gSelfPipe[0];
}

bool SignalPipe::Queued() {
    return gQueued != 0;
}

void SignalPipe::Take(std::vector<int>& out) {
    out.clear();
    // Cleared before reading: a signal arriving mid-drain is either read in this loop or sets the
    // flag again.
    gQueued = 0;
    unsigned char bytes[64];
    for (;;) {
        // When the non-blocking pipe is empty, read fails with EAGAIN and the loop ends; a result
        // of 0 ends it too.
        const ssize_t n = ::read(gSelfPipe[0], bytes, sizeof bytes);
        if (n > 0) {
            out.insert(out.end(), bytes, bytes + n);
            continue;
        }
        // A read interrupted by a signal is retried, because that signal's byte may now be
        // waiting.
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

void SignalPipe::Post(unsigned char byte) {
    [[maybe_unused]] const ssize_t n = ::write(gSelfPipe[1], &byte, 1);
    gQueued = 1;
}

}  // namespace host
