// Standard error kept off the screen. libmikmod and the sound libraries below it print diagnostics
// on stderr while the front end owns the screen, so the music engine points stderr at /dev/null
// around every call that talks to the sound system and, when stderr is a terminal, for as long as
// a driver is loaded.
#pragma once

namespace platform::music::detail {

// Points stderr at /dev/null; returns the descriptor to give back to RestoreStderr.
int QuietStderr();

// Points stderr back at `saved` (from QuietStderr) and closes it; nothing for -1.
void RestoreStderr(int saved);

// Stderr kept quiet for the life of the object: the span of one call into the sound system.
class QuietCall {
  public:
    QuietCall() : saved_(QuietStderr()) {}
    ~QuietCall() { RestoreStderr(saved_); }
    QuietCall(const QuietCall&) = delete;
    QuietCall& operator=(const QuietCall&) = delete;

  private:
    int saved_;
};

}  // namespace platform::music::detail
