// The music engine's host in the browser: libmikmod compiled to WebAssembly mixes into the page's
// Web Audio. There is no playback thread; a ScriptProcessor node's callback asks for the next
// block of frames (zuk_music_mix) whenever the audio hardware needs it, which runs on the page's
// one thread while the program is suspended in one of its waits.
//
// The browser has one sound device, so every device output a driver file can name (pulseaudio,
// sdl, openal, oss) opens it; nosound stays silent and the file writers write into the page's
// in-memory file system. Browsers start audio only after a user gesture: an audio context made
// before the first key press or touch waits, suspended, and resumes at that key press or touch
// (a touch counts as a gesture when the finger lifts, a click when the button goes down).
#include <emscripten.h>
#include <mikmod.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/music_host.h"

// The page side of the Web Audio driver: an audio context and a ScriptProcessor node whose callback
// pulls frames from zuk_music_mix. Returns the context's sample rate, or 0 without Web Audio.
// clang-format off
EM_JS(int, zuk_audio_open, (int rate, int frames), {
    var AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return 0;
    var context;
    try {
        context = new AudioContext({sampleRate: rate});
    } catch (e) {
        try { context = new AudioContext(); } catch (e2) { return 0; }
    }
    var node = context.createScriptProcessor(frames, 0, 2);
    node.onaudioprocess = function(event) {
        var out = event.outputBuffer;
        var count = out.length;
        var at = Module["_zuk_music_mix"](count) >> 2;
        out.getChannelData(0).set(HEAPF32.subarray(at, at + count));
        out.getChannelData(1).set(HEAPF32.subarray(at + count, at + 2 * count));
    };
    node.connect(context.destination);
    var resume = function() {
        if (context.state === "suspended") context.resume();
    };
    var gestures = ["keydown", "pointerdown", "pointerup", "touchend"];
    gestures.forEach(function(type) { document.addEventListener(type, resume, true); });
    Module["zukAudio"] = {context: context, node: node, resume: resume, gestures: gestures};
    resume();
    return context.sampleRate;
});

EM_JS(void, zuk_audio_close, (), {
    var audio = Module["zukAudio"];
    if (!audio) return;
    audio.gestures.forEach(function(type) {
        document.removeEventListener(type, audio.resume, true);
    });
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.context.close();
    delete Module["zukAudio"];
});
// clang-format on

namespace platform::music::host {
namespace {

constexpr int kMaxFrames = 4096;  // the callback's block
std::array<std::int16_t, kMaxFrames * 2> gMixed{};
std::array<float, kMaxFrames * 2> gPlanar{};  // left block, then right block
bool gOpen = false;                           // the Web Audio driver is the one in use

// The Web Audio driver: libmikmod's software mixer (as the silent driver has it) with an update
// that does nothing, since the audio callback pulls the frames.
MDRIVER gWebAudio;
int (*gMixerInit)() = nullptr;
void (*gMixerExit)() = nullptr;

int WebInit() {
    const int rate = zuk_audio_open(md_mixfreq, kMaxFrames);
    if (rate <= 0) {
        MikMod_errno = MMERR_OPENING_AUDIO;
        return 1;
    }
    md_mixfreq = static_cast<UWORD>(rate);  // the mixer follows the rate the browser gives
    if (gMixerInit() != 0) {
        zuk_audio_close();
        return 1;
    }
    gOpen = true;
    return 0;
}

void WebExit() {
    gOpen = false;
    zuk_audio_close();
    gMixerExit();
}

void WebUpdate() {}

}  // namespace

void RegisterDrivers() {
    MikMod_RegisterAllDrivers();
    gWebAudio = drv_nos;
    gWebAudio.next = nullptr;
    gWebAudio.Name = "Web Audio";
    gWebAudio.Version = "Web Audio output of the page";
    gWebAudio.Alias = "webaudio";
    gMixerInit = drv_nos.Init;
    gMixerExit = drv_nos.Exit;
    gWebAudio.Init = WebInit;
    gWebAudio.Exit = WebExit;
    gWebAudio.Update = WebUpdate;
    MikMod_RegisterDriver(&gWebAudio);
}

int DriverFromAlias(std::string_view alias) {
    if (alias == "pulseaudio" || alias == "sdl" || alias == "openal" || alias == "oss")
        return MikMod_DriverFromAlias("webaudio");
    return MikMod_DriverFromAlias(std::string(alias).c_str());
}

bool NeedsPlaybackThread() {
    return false;
}

}  // namespace platform::music::host

// Called by the page's audio callback: mixes `frames` stereo frames (silence when the output is
// off) and returns where they are, as 32-bit floats, the left channel's block then the right's.
extern "C" EMSCRIPTEN_KEEPALIVE float* zuk_music_mix(int frames) {
    using namespace platform::music::host;
    frames = std::clamp(frames, 0, kMaxFrames);
    const auto bytes = static_cast<ULONG>(frames) * 4;
    if (gOpen && MikMod_Active()) {
        VC_WriteBytes(reinterpret_cast<SBYTE*>(gMixed.data()), bytes);
    } else {
        std::fill_n(gMixed.begin(), frames * 2, std::int16_t{0});
    }
    for (int i = 0; i < frames; ++i) {
        gPlanar[i] = gMixed[i * 2] / 32768.0f;
        gPlanar[frames + i] = gMixed[i * 2 + 1] / 32768.0f;
    }
    return gPlanar.data();
}
