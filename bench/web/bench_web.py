#!/usr/bin/env python3
"""The browser build's costs, side by side in one run.

    bench_web.py --site build-web/site [--seconds 20]

- the page's size: each file as served, and gzip-compressed as a compressing server would send it;
- its load time in headless Chromium, from navigation to the first picture, and the bytes
  transferred (the Resource Timing of the page);
- the CPU of the browser's renderer process (and of all its processes) on a blank page, while the
  magazine waits at the sound setup screen (its cursor and prompt blink), while the main menu
  fades in, while it waits in the main menu without music, and with music playing through Web
  Audio.

CPU is read from the browser itself (DevTools SystemInfo.getProcessInfo, in steps of 10 ms), as a
percentage of one core over the measured seconds. Measuring starts a few seconds (--settle) after
the menu appears: the first seconds after loading also carry the browser's background compilation
of the WebAssembly code to its optimised tier, which is a cost of loading, not of waiting.
"""

import argparse
import gzip
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "web"))
import chromium  # noqa: E402

KEYS = {"Esc": ("Escape", "Escape", 27), "Down": ("ArrowDown", "ArrowDown", 40), "Enter": ("Enter", "Enter", 13),
        "Space": ("Space", " ", 32)}
# To the main menu with "No Sound", and with the first card (each dialog's first row).
SILENT = ["Down"] * 6 + ["Enter", "Space"]
MUSIC = ["Enter"] * 4 + ["Space"]


def cpu_by_type(browser):
    """Cumulative CPU seconds per process id, with the process type."""
    info = browser.call("SystemInfo.getProcessInfo", browser_level=True)["processInfo"]
    return {p["id"]: (p["type"], p["cpuTime"]) for p in info}


def measure_cpu(browser, seconds):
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--settle", type=float, default=5)
    args = parser.parse_args()

    print("page files (as served / gzip -9):")
    total_raw = total_gz = 0
    for name in sorted(os.listdir(args.site)):
        data = open(os.path.join(args.site, name), "rb").read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_gz += packed
        print(f"  {name:12} {len(data) / 1024:9.1f} KiB {packed / 1024:9.1f} KiB")
    print(f"  {'total':12} {total_raw / 1024:9.1f} KiB {total_gz / 1024:9.1f} KiB")

    server = chromium.Server(args.site)
    try:
        browser = chromium.Browser()
        try:
            browser.navigate("about:blank")
            time.sleep(args.settle)
            blank_renderer, blank_all = measure_cpu(browser, args.seconds)
            browser.navigate(server.url)
            browser.wait_for("Module.zukFirstPicture", 60)
            press(browser, [])
            time.sleep(args.settle)
            setup_renderer, setup_all = measure_cpu(browser, args.seconds)
            pressed = press(browser, SILENT[:-1])
            browser.key(*KEYS["Space"])
            fade_renderer, fade_all = measure_cpu(browser, 1.5)  # the main menu fades in
            browser.wait_for(f"Module.zukIdle && Module.zukIdleCount > {pressed}", 60)
        finally:
            browser.close()

        browser = chromium.Browser()
        try:
            first = to_main_menu(browser, server, SILENT)
            transferred = browser.evaluate(
                "performance.getEntriesByType('navigation').concat("
                "performance.getEntriesByType('resource'))"
                ".reduce((n, e) => n + e.transferSize, 0)")
            time.sleep(args.settle)
            idle_renderer, idle_all = measure_cpu(browser, args.seconds)
        finally:
            browser.close()

        browser = chromium.Browser()
        try:
            to_main_menu(browser, server, MUSIC)
            time.sleep(args.settle)
            played_before = browser.evaluate("Module.zukAudio ? Module.zukAudio.context.currentTime"
                                             " : -1")
            music_renderer, music_all = measure_cpu(browser, args.seconds)
            state = browser.evaluate("Module.zukAudio ? Module.zukAudio.context.state : 'none'")
            played_after = browser.evaluate("Module.zukAudio ? Module.zukAudio.context.currentTime"
                                            " : -1")
        finally:
            browser.close()
    finally:
        server.close()

    print(f"load: first picture {first:.0f} ms after navigation; {transferred / 1024:.1f} KiB"
          " transferred (uncompressed server)")
    print(f"CPU, {args.seconds:.0f} s from {args.settle:.0f} s after each screen appeared,"
          " % of one core:")
    print(f"  {'':30} {'renderer':>9} {'all browser processes':>22}")
    print(f"  {'a blank page':30} {blank_renderer:9.2f} {blank_all:22.2f}")
    print(f"  {'waiting at the sound setup':30} {setup_renderer:9.2f} {setup_all:22.2f}")
    print(f"  {'the main menu fading in':30} {fade_renderer:9.2f} {fade_all:22.2f}")
    print(f"  {'waiting, main menu, no music':30} {idle_renderer:9.2f} {idle_all:22.2f}")
    print(f"  {'waiting, music playing':30} {music_renderer:9.2f} {music_all:22.2f}")
    print(f"  audio context: {state}, {played_after - played_before:.1f} s of audio played while"
          " measured")
    return 0


if __name__ == "__main__":
    sys.exit(main())
