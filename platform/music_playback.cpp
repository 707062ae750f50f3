// The playback thread, its pacing and its stop.
#include "platform/music_playback.h"

#include <mikmod.h>
#include <time.h>

#include <mutex>
#include <thread>

#include "platform/machine.h"
#include "platform/music_engine.h"
#include "platform/music_state.h"
#include "platform/quiet_stderr.h"

namespace platform::music {

// Counts updates from `anchor`, so update n is due at anchor + n × blockNanos. Rounding therefore
// never adds up over updates. When `now` is more than kMaxPacingLag past that time, the run
// restarts at `now` and the next update is due one block later, so no burst of catch-up updates
// follows.
std::int64_t NextUpdateDue(Pacing& pacing, std::int64_t now, std::int64_t blockNanos) {
    ++pacing.updates;
    const std::int64_t due = pacing.anchor + static_cast<std::int64_t>(pacing.updates) * blockNanos;
    if (now - due <= kMaxPacingLag) return due;
    // Far behind: this update counts as the first of a new run starting now.
    pacing.anchor = now;
    pacing.updates = 1;
    return now + blockNanos;
}

void SetUpdateForTests(void (*update)()) {
    detail::Engine().playback.update = update;
}

}  // namespace platform::music

namespace platform::music::detail {
namespace {

// Reads the calling thread's own CPU time. If the clock cannot be read, `t` stays zeroed and 0 is
// returned.
std::uint64_t ThreadCpuNanos() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * kNanosPerSecond +
           static_cast<std::uint64_t>(t.tv_nsec);
}

// The thread's body: updates the engine, then sleeps until the next update is due. It touches
// nothing of the engine's state but the thread's own.
void PlaybackLoop(int napMs, std::chrono::duration<double> blockTime) {
    using Clock = std::chrono::steady_clock;
    PlaybackThread& p = Engine().playback;
    const auto nap = std::chrono::milliseconds(napMs);
    const auto block = std::chrono::duration_cast<std::chrono::nanoseconds>(blockTime).count();
    const auto nanosNow = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    };
    // Chosen once when the thread starts, so a test's update function must be set before
    // StartPlaybackThread.
    void (*const update)() = p.update != nullptr ? p.update : MikMod_Update;
    Pacing pacing{nanosNow(), 0};
    std::unique_lock lock(p.mutex);
    while (!p.stopRequested) {
        // The update runs without the mutex, so StopPlaybackThread can still take it and time out
        // while an update hangs.
        lock.unlock();
        update();
        p.updates.fetch_add(1, std::memory_order_relaxed);
        p.cpuNanos.store(ThreadCpuNanos(), std::memory_order_relaxed);
        const std::int64_t due = NextUpdateDue(pacing, nanosNow(), block);
        lock.lock();
        const auto wakeAt =
            napMs > 0 ? Clock::now() + nap : Clock::time_point(std::chrono::nanoseconds(due));
        // The predicate ends the wait at once when a stop was requested before or during it.
        p.wake.wait_until(lock, wakeAt, [&] { return p.stopRequested; });
    }
    p.cpuNanos.store(ThreadCpuNanos(), std::memory_order_relaxed);
    // Set while the lock is still held from the loop. StopPlaybackThread and PlaybackThreadGone
    // read it under the mutex.
    p.threadDone = true;
    p.wake.notify_all();
}

}  // namespace

// At 44100 Hz: 32768 / (44100 × 4) ≈ 0.186 s per update.
std::chrono::duration<double> BlockTime(int mixRate) {
    return std::chrono::duration<double>(static_cast<double>(kFileWriterBytesPerUpdate) /
                                         (mixRate * 4.0));
}

void StartPlaybackThread(int napMs, std::chrono::duration<double> blockTime) {
    PlaybackThread& p = Engine().playback;
    // Cleared so a stop request left from the previous run does not end the new loop at once.
    p.stopRequested = false;
    p.threadDone = false;
    p.running = true;
    p.thread = std::thread(PlaybackLoop, napMs, blockTime);
}

bool StopPlaybackThread() {
    PlaybackThread& p = Engine().playback;
    // The left-behind thread was detached; there is nothing to join or stop.
    if (p.abandoned) return false;
    if (!p.thread.joinable()) return true;
    std::unique_lock lock(p.mutex);
    p.stopRequested = true;
    p.wake.notify_all();
    // On timeout the thread is still in its update; it keeps libmikmod until PlaybackThreadGone
    // sees it done.
    if (!p.wake.wait_for(lock, kStopWait, [&] { return p.threadDone; })) {
        p.abandoned = true;
        lock.unlock();
        p.thread.detach();
        return false;
    }
    lock.unlock();
    p.thread.join();
    p.running = false;
    return true;
}

bool PlaybackThreadGone() {
    PlaybackThread& p = Engine().playback;
    if (!p.abandoned) return true;
    {
        std::lock_guard lock(p.mutex);
        if (!p.threadDone) return false;
    }
    // The detached thread has returned, so the module and libmikmod state it kept can now be
    // released.
    p.abandoned = false;
    p.running = false;
    if (p.leftModule != nullptr) {
        Player_Stop();
        Player_Free(p.leftModule);
        p.leftModule = nullptr;
    }
    QuietCall quiet;
    MikMod_Exit();
    return true;
}

}  // namespace platform::music::detail
