#!/usr/bin/env python3
"""The browser build's costs, side by side in one run.

    bench_web.py --site build-web/site [--site OTHER/site ...] [--seconds 20] [--music-seconds 60]

For each site (a column each, in the order given; two builds of the page compare before and after):
- its size: the files in the folder, what a first visit transfers: the files the page requests,
  gzip-compressed as a compressing server would send them (-9), and the issue as text pages
  (contents.html and text/), which a first visit does not request;
- its load time in headless Chromium, from navigation to the first picture, the median of five
  first visits;
- the music's underruns (blocks that came too late to be heard) while the main thread is blocked
  for 100 ms at random moments (every 0.2 to 1 s) during --music-seconds of music, through the
  AudioWorklet where the page has one and through the ScriptProcessor (AudioWorkletNode taken
  from the page, as a browser without it or an insecure page has it), and for scale without the
  stalls;
- the CPU of the browser's renderer process (and of all its processes) while the magazine waits
  at the sound setup screen (its cursor and prompt blink), while the main menu fades in, while it
  waits in the main menu without music (the text layer, where the page has one, holds the menu),
  and with music playing through Web Audio; and once, for scale, on a blank page.

CPU is read from the browser itself (DevTools SystemInfo.getProcessInfo, in steps of 10 ms), as a
percentage of one core over the measured seconds. Measuring starts a few seconds (--settle) after
the screen appears: the first seconds after loading also carry the browser's background
compilation of the WebAssembly code to its optimised tier, which is a cost of loading, not of
waiting.
"""

import argparse
import gzip
import os
import statistics
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "web"))
import chromium  # noqa: E402

KEYS = {"Esc": ("Escape", "Escape", 27), "Down": ("ArrowDown", "ArrowDown", 40),
        "Enter": ("Enter", "Enter", 13), "Space": ("Space", " ", 32)}
# To the main menu with "No Sound", and with the first card (each dialog's first row).
SILENT = ["Down"] * 6 + ["Enter", "Space"]
MUSIC = ["Enter"] * 4 + ["Space"]


def cpu_by_type(browser):
    """Cumulative CPU seconds per process id, with the process type."""
    info = browser.call("SystemInfo.getProcessInfo", browser_level=True)["processInfo"]
    return {p["id"]: (p["type"], p["cpuTime"]) for p in info}


def measure_cpu(browser, seconds):
    """(renderer, all processes), in % of one core."""
    before = cpu_by_type(browser)
    start = time.monotonic()
    time.sleep(seconds)
    after = cpu_by_type(browser)
    elapsed = time.monotonic() - start
    renderer = 0.0
    total = 0.0
    for pid, (kind, cpu) in after.items():
        used = cpu - before.get(pid, (kind, 0.0))[1]
        total += used
        if kind == "renderer":
            renderer = max(renderer, used)  # the page's renderer is the busiest one
    return 100 * renderer / elapsed, 100 * total / elapsed


def press(browser, keys, pressed=0):
    """Presses each key when the program waits for one; the idle count after the last."""
    for key in keys:
        pressed = browser.wait_for(
            f"Module.zukIdle && Module.zukIdleCount > {pressed} && Module.zukIdleCount", 60)
        browser.key(*KEYS[key])
    return browser.wait_for(f"Module.zukIdle && Module.zukIdleCount > {pressed} &&"
                            " Module.zukIdleCount", 60)


def to_main_menu(browser, server, keys):
    browser.navigate(server.url)
    first = browser.wait_for("Module.zukFirstPicture", 60)
    press(browser, keys)
    return first


def requested_files(browser, site):
    """The files of `site` the page has requested so far."""
    urls = browser.evaluate("performance.getEntriesByType('navigation').concat("
                            "performance.getEntriesByType('resource')).map(e => e.name)")
    files = set()
    for url in urls:
        name = urllib.parse.urlparse(url).path.lstrip("/") or "index.html"
        if os.path.isfile(os.path.join(site, name)):
            files.add(name)
    return sorted(files)


def gzip_size(path):
    return len(gzip.compress(open(path, "rb").read(), 9))


# Blocks the page's main thread for 100 ms at random moments, 0.2 to 1 s apart.
STALLS = """window.zukStalls = 0;
(function next() {
  setTimeout(function() {
    var end = performance.now() + 100;
    while (performance.now() < end) {}
    ++window.zukStalls;
    next();
  }, 200 + Math.random() * 800);
})();"""


def measure_music(site, seconds, worklet, stalls):
    """(the node that played, its underruns, seconds played, stalls) over `seconds` of music."""
    server = chromium.Server(site)
    browser = chromium.Browser()
    try:
        if not worklet:
            browser.call("Page.addScriptToEvaluateOnNewDocument",
                         {"source": "delete window.AudioWorkletNode;"})
        to_main_menu(browser, server, MUSIC)
        browser.wait_for("Module.zukAudio && Module.zukAudio.context.currentTime > 1", 30)
        before = browser.evaluate("[Module.zukAudio.underruns || 0,"
                                  " Module.zukAudio.context.currentTime]")
        if stalls:
            browser.evaluate(STALLS)
        time.sleep(seconds)
        after = browser.evaluate("[Module.zukAudio.player || 'script processor',"
                                 " Module.zukAudio.underruns || 0,"
                                 " Module.zukAudio.context.currentTime, window.zukStalls || 0]")
        return after[0], after[1] - before[0], after[2] - before[1], after[3]
    finally:
        browser.close()
        server.close()


def text_site_files(site):
    """The text site's files: contents.html and text/."""
    files = [os.path.join(site, "contents.html")] if os.path.exists(
        os.path.join(site, "contents.html")) else []
    text = os.path.join(site, "text")
    if os.path.isdir(text):
        files += [os.path.join(text, name) for name in sorted(os.listdir(text))]
    return files


def measure(site, seconds, settle):
    """The figures of one site, by name."""
    figures = {}
    server = chromium.Server(site)
    try:
        firsts = []
        for _ in range(5):
            browser = chromium.Browser()
            try:
                browser.navigate(server.url)
                firsts.append(browser.wait_for("Module.zukFirstPicture", 60))
            finally:
                browser.close()
        figures["first picture"] = statistics.median(firsts)
        browser = chromium.Browser()
        try:
            browser.navigate(server.url)
            browser.wait_for("Module.zukFirstPicture", 60)
            press(browser, [])
            figures["files requested"] = requested_files(browser, site)
            time.sleep(settle)
            figures["waiting at the sound setup"] = measure_cpu(browser, seconds)
            pressed = press(browser, SILENT[:-1])
            browser.key(*KEYS["Space"])
            figures["the main menu fading in"] = measure_cpu(browser, 1.5)
            browser.wait_for(f"Module.zukIdle && Module.zukIdleCount > {pressed}", 60)
            time.sleep(settle)
            figures["waiting, main menu, no music"] = measure_cpu(browser, seconds)
        finally:
            browser.close()

        browser = chromium.Browser()
        try:
            to_main_menu(browser, server, MUSIC)
            time.sleep(settle)
            played = "Module.zukAudio ? Module.zukAudio.context.currentTime : -1"
            played_before = browser.evaluate(played)
            figures["waiting, music playing"] = measure_cpu(browser, seconds)
            figures["audio"] = (browser.evaluate("Module.zukAudio ?"
                                                 " Module.zukAudio.context.state : 'none'"),
                                browser.evaluate(played) - played_before)
        finally:
            browser.close()
    finally:
        server.close()
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True, action="append",
                        help="a built page's folder (again for another column)")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--music-seconds", type=float, default=60)
    args = parser.parse_args()
    sites = args.site

    browser = chromium.Browser()
    try:
        browser.navigate("about:blank")
        time.sleep(args.settle)
        blank = measure_cpu(browser, args.seconds)
    finally:
        browser.close()
    results = [measure(site, args.seconds, args.settle) for site in sites]
    music = [[measure_music(site, args.music_seconds, worklet, stalls)
              for worklet, stalls in [(False, False), (False, True), (True, False), (True, True)]]
             for site in sites]

    width = max(24, *(len(s) + 2 for s in sites))
    print(f"{'':44}" + "".join(f"{s:>{width}}" for s in sites))

    def row(label, values):
        print(f"  {label:42}" + "".join(f"{v:>{width}}" for v in values))

    print("size, KiB:")
    row("all files in the folder",
        [f"{sum(os.path.getsize(os.path.join(s, f)) for f in os.listdir(s)) / 1024:.1f}"
         for s in sites])
    row("first visit: files requested, gzip -9",
        [f"{sum(gzip_size(os.path.join(s, f)) for f in r['files requested']) / 1024:.1f}"
         for s, r in zip(sites, results)])
    for name in sorted({f for r in results for f in r["files requested"]}):
        row(f"  {name}", [f"{gzip_size(os.path.join(s, name)) / 1024:.1f}"
                          if name in r["files requested"] else "-"
                          for s, r in zip(sites, results)])
    row("the issue as text pages, raw / gzip -9",
        [f"{sum(os.path.getsize(f) for f in text_site_files(s)) / 1024:.1f} / "
         f"{sum(gzip_size(f) for f in text_site_files(s)) / 1024:.1f}" for s in sites])
    print("load:")
    row("first picture, ms after navigation (median of 5)",
        [f"{r['first picture']:.0f}" for r in results])
    print(f"CPU, % of one core over {args.seconds:.0f} s from {args.settle:.0f} s after the screen"
          " appeared (the fade: its first 1.5 s), renderer / all browser processes:")
    row("a blank page", [f"{blank[0]:.2f} / {blank[1]:.2f}"] + [""] * (len(sites) - 1))
    for label in ["waiting at the sound setup", "the main menu fading in",
                  "waiting, main menu, no music", "waiting, music playing"]:
        row(label, [f"{r[label][0]:.2f} / {r[label][1]:.2f}" for r in results])
    row("audio context, seconds played while measured",
        [f"{r['audio'][0]}, {r['audio'][1]:.1f} s" for r in results])
    print(f"music, underruns in {args.music_seconds:.0f} s (the node that played; seconds played;"
          " 100 ms stalls):")
    for index, label in enumerate(["ScriptProcessor, no stalls", "ScriptProcessor, stalls",
                                   "AudioWorklet, no stalls", "AudioWorklet, stalls"]):
        row(label, [f"{m[index][1]} ({m[index][0]}; {m[index][2]:.1f} s; {m[index][3]})"
                    for m in music])
    return 0


if __name__ == "__main__":
    sys.exit(main())
