#!/usr/bin/env python3
"""The browser build's costs, side by side in one run.

    bench_web.py --site build-web/site [--site OTHER/site ...] [--seconds 20]

For each site (a column each, in the order given; two builds of the page compare before and after):
- its size: the files in the folder, and what a first visit transfers: the files the page
  requests, gzip-compressed as a compressing server would send them (-9);
- its load time in headless Chromium, from navigation to the first picture;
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


def measure(site, seconds, settle):
    """The figures of one site, by name."""
    figures = {}
    server = chromium.Server(site)
    try:
        browser = chromium.Browser()
        try:
            browser.navigate(server.url)
            figures["first picture"] = browser.wait_for("Module.zukFirstPicture", 60)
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
    print("load:")
    row("first picture, ms after navigation", [f"{r['first picture']:.0f}" for r in results])
    print(f"CPU, % of one core over {args.seconds:.0f} s from {args.settle:.0f} s after the screen"
          " appeared (the fade: its first 1.5 s), renderer / all browser processes:")
    row("a blank page", [f"{blank[0]:.2f} / {blank[1]:.2f}"] + [""] * (len(sites) - 1))
    for label in ["waiting at the sound setup", "the main menu fading in",
                  "waiting, main menu, no music", "waiting, music playing"]:
        row(label, [f"{r[label][0]:.2f} / {r[label][1]:.2f}" for r in results])
    row("audio context, seconds played while measured",
        [f"{r['audio'][0]}, {r['audio'][1]:.1f} s" for r in results])
    return 0


if __name__ == "__main__":
    sys.exit(main())
