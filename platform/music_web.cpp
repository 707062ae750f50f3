// The music engine's host in the browser: libmikmod compiled to WebAssembly mixes into the page's
// Web Audio. There is no playback thread: the page's one thread mixes (zuk_music_mix) while the
// program is suspended in one of its waits. Where the browser has AudioWorklet (a secure context:
// https, or this machine) it mixes ahead: the worklet (frontends/web/zuk3-audio.js) plays from a
// queue of about 300 ms on the audio thread and asks for as much again as it has played, so a
// main thread busy for a tenth of a second is not heard. Elsewhere a ScriptProcessor node's
// callback mixes each block when the audio hardware needs it, and a busy main thread is a gap.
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

#include "platform/music_sound_system.h"

// The page side of the Web Audio driver: an audio context and the node that plays what
// zuk_music_mix mixes, an AudioWorklet node or else a ScriptProcessor node, whose callback mixes
// `frames` frames at a time. Returns the context's sample rate, or 0 without Web Audio. The page
// sees Module.zukAudio: the context, the node, the resume function, which node plays ("worklet"
// or "script processor") and its count of underruns (gaps in the output: mixed frames that came
// too late to be heard).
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
    var audio = {context: context, node: null, player: "", underruns: 0};
    // The mixed stereo frames as two blocks (left, right) of `count` floats in the heap.
    var mix = function(count) {
        var at = Module["_zuk_music_mix"](count) >> 2;
        return [HEAPF32.subarray(at, at + count), HEAPF32.subarray(at + count, at + 2 * count)];
    };
    var scriptProcessor = function() {
        if (Module["zukAudio"] !== audio) return;
        var node = context.createScriptProcessor(frames, 0, 2);
        // The callback for a block is asked for as the block before it starts to play, one
        // block's length before its own turn: the k-th comes at the first one's time plus k
        // blocks, and one that comes more than a block later than that (the least such lag
        // seen, let rise by 200 ppm for the audio clock's drift) came too late to be heard. A
        // run of late blocks is one underrun.
        var blockMs = 1000 * frames / context.sampleRate;
        var blocks = 0;
        var earliest = Infinity;
        var late = false;
        node.onaudioprocess = function(event) {
            var lag = performance.now() - blockMs * blocks++;
            earliest = Math.min(earliest + blockMs * 2e-4, lag);
            if (lag - earliest > blockMs && !late) ++audio.underruns;
            late = lag - earliest > blockMs;
            var out = event.outputBuffer;
            var mixed = mix(out.length);
            out.getChannelData(0).set(mixed[0]);
            out.getChannelData(1).set(mixed[1]);
        };
        node.connect(context.destination);
        audio.node = node;
        audio.player = "script processor";
    };
    var worklet = function() {
        if (Module["zukAudio"] !== audio) return;
        var node = new AudioWorkletNode(context, "zuk3-music",
                                        {numberOfInputs: 0, outputChannelCount: [2]});
        var queued = 0;  // frames sent that the worklet has not played
        var feed = function() {
            for (; queued < 0.3 * context.sampleRate; queued += frames) {
                var mixed = mix(frames);
                var block = {left: mixed[0].slice(), right: mixed[1].slice()};
                node.port.postMessage(block, [block.left.buffer, block.right.buffer]);
            }
        };
        node.port.onmessage = function(event) {
            queued -= event.data.played;
            audio.underruns = event.data.underruns;
            feed();
        };
        feed();
        node.connect(context.destination);
        audio.node = node;
        audio.player = "worklet";
    };
    audio.resume = function() {
        if (context.state === "suspended") context.resume();
    };
    audio.gestures = ["keydown", "pointerdown", "pointerup", "touchend"];
    audio.gestures.forEach(function(type) { document.addEventListener(type, audio.resume, true); });
    Module["zukAudio"] = audio;
    if (context.audioWorklet && window.AudioWorkletNode) {
        context.audioWorklet.addModule("zuk3-audio.js").then(worklet).catch(scriptProcessor);
    } else {
        scriptProcessor();
    }
    audio.resume();
    return context.sampleRate;
});

EM_JS(void, zuk_audio_close, (), {
    var audio = Module["zukAudio"];
    if (!audio) return;
    audio.gestures.forEach(function(type) {
        document.removeEventListener(type, audio.resume, true);
    });
    if (audio.node) {
        if (audio.node.port) audio.node.port.onmessage = null;
        audio.node.onaudioprocess = null;
        audio.node.disconnect();
    }
    audio.context.close();
    delete Module["zukAudio"];
});
// clang-format on

namespace platform::music::sound_system {
namespace {

constexpr int kMaxFrames = 4096;  // a block of the callback, or of the worklet's queue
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

}  // namespace platform::music::sound_system

// Called by the page's audio callback: mixes `frames` stereo frames (silence when the output is
// off) and returns where they are, as 32-bit floats, the left channel's block then the right's.
extern "C" EMSCRIPTEN_KEEPALIVE float* zuk_music_mix(int frames) {
    using namespace platform::music::sound_system;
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
