// The emulated PC as a whole: how it is started, the clock it keeps and the front end it waits
// through. The magazine never includes this header; the entry points (zuk3, zukrun, tests) do.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace platform {

// The display adapter the machine pretends to have.
enum class Adapter : std::uint8_t {
    Vga,  // answers the EGA/VGA probes; copies need no retrace wait
    Cga,  // a CGA-class colour adapter: no EGA/VGA probe answers
};

struct MachineConfig {
    std::uint8_t videoMode = 3;  // 3: 80x25 colour text; 7: monochrome text at 0xB000
    Adapter adapter = Adapter::Vga;
    std::uint32_t heapBytes = 512 * 1024;  // free conventional memory for the program's heap
    int stdoutFd = -1;  // -1: standard output is the console; else the redirect target
};

// Emulated time, in nanoseconds since the machine was started.
using Nanos = std::uint64_t;
inline constexpr Nanos kForever = std::numeric_limits<Nanos>::max();
inline constexpr Nanos kNanosPerMs = 1'000'000;
inline constexpr Nanos kNanosPerSecond = 1000 * kNanosPerMs;

// One wait of the program, as the front end sees it.
struct WaitRequest {
    Nanos now;     // emulated time at the start of the wait
    Nanos until;   // the wait ends by itself at this time; kForever when only a key ends it
    bool forKey;   // a key entering the BIOS buffer also ends it
    bool keyPoll;  // the program tested for a key and found none (a blocking read has
                   // until=kForever); a mouse event for the program also ends such a wait,
                   // since the loops that test for keys take the mouse's events too
};

// A front end presents the emulated screen and feeds keys. It never changes what the program sees
// except by delivering keys, Ctrl-Break and ends of the program.
class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    // Called at every wait of the program. May present the screen, push keys (PushKeystroke),
    // raise Ctrl-Break, or end the program (EndProgram). Returns the emulated time at which the
    // program goes on: at least `now`; for a timed wait normally `until` (later when behind).
    virtual Nanos Wait(const WaitRequest& request) = 0;
    // Called with every string the console writes (CP437), before it reaches text memory.
    virtual void ConsoleOutput(std::string_view /*cp437*/) {}
    // Called when the program flushes the BIOS keyboard buffer: keys the front end still holds
    // for the buffer were typed before the flush and are dropped too.
    virtual void KeyboardFlushed() {}
    // Called when the program discards the mouse's events (FlushMouse): the same for the mouse
    // events the front end still holds.
    virtual void MouseFlushed() {}
    // Called after the program wrote to a redirected standard output (MachineConfig::stdoutFd).
    virtual void StandardOutputWritten() {}
    // Called by the platform's long loops between waits (file reads, standard output: so the
    // section lookup and the picture stream) at every piece of work, and at once when a signal
    // interrupted a call that blocked (`interrupted`). The front end may take input here, so that
    // Ctrl-Break ends a program busy with a huge file as soon as it would end one that waits.
    virtual void Busy(bool /*interrupted*/) {}
    // Called when a view of the program opens section `section` of the issue, and with "" when
    // it has closed (platform/showing.h).
    virtual void SectionShown(std::string_view /*section*/) {}
};

// Puts the whole machine back to power-on with `config`: blank colour text screen, standard
// palette, empty keyboard buffer, cursor at the top left, clock at 0, no front end, no open files,
// no exit hook, and no music driver loaded (the music engine's statistics stay).
void ResetMachine(const MachineConfig& config = {});

// The front end that the machine waits through. Not owned. Must be set before the program runs.
void AttachFrontEnd(FrontEnd* frontEnd);

// The emulated time now.
Nanos Now();

// Waits until `until` (and, with `forKey`, until a key is in the BIOS buffer; with `keyPoll` also
// until a mouse event waits). The one place where emulated time moves; every delay, retrace poll
// and key wait ends up here.
void WaitUntil(Nanos until, bool forKey, bool keyPoll = false);

}  // namespace platform
