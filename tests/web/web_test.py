#!/usr/bin/env python3
"""The magazine's web page in headless Chromium, screen for screen against zukrun's `shot`.

    web_test.py --site build-web/site --zukrun build/zukrun [--keep DIR]

Serves the page, opens it in headless Chromium at scale 1, presses keys through the DevTools
protocol whenever the program waits for a key, and compares the canvas's pixels with zukrun's
screenshot of the same state: the setup dialog, the main menu, an article and the closing
picture, after which the page must say that the issue has ended; 40 Downs sent at once move the
article 40 lines. Also checks that the page keeps the magazine's keys from the browser, that
Ctrl-C in a fade ends the issue at once, and that it shows a run-time error's report, and prints
the page's size and its load time to the first picture. Exit status 0 when all is as expected; on a
mismatch both pictures are kept in DIR (a temporary folder by default).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

# zukrun's key names -> DOM code, key, Windows key code.
KEYS = {
    "Down": ("ArrowDown", "ArrowDown", 40),
    "Enter": ("Enter", "Enter", 13),
    "Space": ("Space", " ", 32),
    "Esc": ("Escape", "Escape", 27),
}

# Each state: its name, then the keys that lead to it from the one before, each pressed when the
# program waits for a key (a burst: all at once, without waiting). "No Sound" is the seventh entry
# of the device dialog; the title waits for a key; Articles is the main menu's second entry.
BURST = "burst"
STATES = [
    ("setup dialog", []),
    ("main menu", ["Down"] * 6 + ["Enter", "Space"]),
    ("article", ["Down", "Enter", "Enter"]),
    ("article after 40 Downs at once", [(BURST, ["Down"] * 40)]),
    ("closing picture", ["Esc", "Esc", "Esc"]),
]

WIDTH, HEIGHT = 720, 400


def zukrun_shots(zukrun, issue, folder):
    """zukrun's PNG of every state, in order."""
    script = []
    paths = []
    for index, (_, keys) in enumerate(STATES):
        for key in keys:
            for name in (key[1] if isinstance(key, tuple) else [key]):
                script += ["idle", f"key {name}"]
        path = os.path.join(folder, f"zukrun-{index}.png")
        script += ["idle", f"shot {path}"]
        paths.append(path)
    script_path = os.path.join(folder, "states.zukrun")
    with open(script_path, "w") as f:
        f.write("\n".join(script) + "\n")
    subprocess.run([zukrun, "-C", issue, script_path], check=True, stdout=subprocess.DEVNULL)
    return paths


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


class Page:
    def __init__(self, browser):
        self.browser = browser
        self.pressed_at = 0  # the count of key waits when the last key was pressed

    def wait_idle(self, timeout=30):
        """Until the program waits for a key in a wait that began after the last key press."""
        return self.browser.wait_for(
            f"Module.zukIdle && Module.zukIdleCount > {self.pressed_at} && Module.zukIdleCount",
            timeout)

    def press(self, name):
        if isinstance(name, tuple):  # a burst: every key at once
            self.pressed_at = self.wait_idle()
            for key in name[1]:
                self.browser.key(*KEYS[key])
            return
        self.pressed_at = self.wait_idle()
        self.browser.key(*KEYS[name])

    def canvas_rgb(self):
        rect = self.browser.evaluate(
            "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
            " return [r.x, r.y, r.width, r.height]; })()")
        if rect[2:] != [WIDTH, HEIGHT]:
            raise AssertionError(f"the canvas shows at {rect[2]}x{rect[3]}, not at scale 1")
        png = self.browser.screenshot(rect[0], rect[1], WIDTH, HEIGHT)
        width, height, rgb = chromium.read_png(png)
        return png, rgb if (width, height) == (WIDTH, HEIGHT) else b""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--zukrun", required=True)
    parser.add_argument("--issue", help="the native issue folder (default: beside zukrun)")
    parser.add_argument("--keep", help="where to keep the pictures of a mismatch")
    args = parser.parse_args()
    issue = args.issue or os.path.join(os.path.dirname(os.path.abspath(args.zukrun)), "issue")
    keep = args.keep or tempfile.mkdtemp(prefix="zuk-web-test-")
    os.makedirs(keep, exist_ok=True)

    references = zukrun_shots(os.path.abspath(args.zukrun), issue, keep)
    failures = []
    server = chromium.Server(args.site)
    browser = chromium.Browser(width=800, height=600)
    try:
        browser.navigate(server.url)
        first = browser.wait_for("Module.zukFirstPicture", 60)
        # A window listener sees each key after the canvas's handler: was it kept from the page?
        browser.evaluate("window.zukKeys = []; window.addEventListener('keydown', e =>"
                         " window.zukKeys.push(e.code + (e.defaultPrevented ? '' : ' passed')))")
        page = Page(browser)
        for (name, keys), reference in zip(STATES, references):
            for key in keys:
                page.press(key)
            if name == "closing picture":
                browser.wait_for("document.getElementById('status').className == 'ended'", 30)
            else:
                page.wait_idle()
            _, _, expected = chromium.read_png(open(reference, "rb").read())
            # The cursor blinks: look again for a while before calling it a mismatch.
            deadline = time.monotonic() + 3
            while True:
                png, actual = page.canvas_rgb()
                if actual == expected or time.monotonic() > deadline:
                    break
                time.sleep(0.05)
            if actual == expected:
                print(f"ok   {name}")
            else:
                shot = os.path.join(keep, f"browser-{name.replace(' ', '-')}.png")
                with open(shot, "wb") as f:
                    f.write(png)
                count = differing_pixels(actual, expected) if actual else WIDTH * HEIGHT
                failures.append(name)
                print(f"FAIL {name}: {count} pixels differ ({shot} against {reference})")

        status = browser.evaluate("document.getElementById('status').textContent")
        if "has ended (exit code 0)" not in status:
            failures.append("end")
            print(f"FAIL the page does not say the issue has ended: {status!r}")
        passed = [k for k in browser.evaluate("window.zukKeys") if k.endswith(" passed")]
        if passed:
            failures.append("keys")
            print(f"FAIL keys reached the browser: {passed}")
        # A larger window: the largest whole scale that fits, centred.
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": 1600, "height": 950, "deviceScaleFactor": 1, "mobile": False})
        browser.wait_for("document.getElementById('screen').getBoundingClientRect().width != 720",
                         10)
        rect = browser.evaluate(
            "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
            " return [r.x, r.width, r.height]; })()")
        if rect == [(1600 - 1440) / 2, 1440, 800]:
            print("ok   scale 2 in a 1600x950 window, centred")
        else:
            failures.append("scale")
            print(f"FAIL the canvas in a 1600x950 window: x, width, height = {rect}")
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": 800, "height": 600, "deviceScaleFactor": 1, "mobile": False})

        # A run-time error: the data file disappears while the Articles submenu waits, so opening
        # an article cannot find it. (FS is emscripten's file system, a global of the page.)
        browser.navigate(server.url)
        browser.wait_for("Module.zukFirstPicture", 60)
        page = Page(browser)
        for key in ["Down"] * 6 + ["Enter", "Space", "Down", "Enter"]:
            page.press(key)
        page.wait_idle()
        browser.evaluate("FS.unlink('/issue/zuk3.dat')")
        page.press("Enter")
        browser.wait_for("document.getElementById('status').className == 'ended'", 30)
        status = browser.evaluate("document.getElementById('status').textContent")
        if "(exit code 2)" in status and "Runtime error 2: file not found" in status:
            print("ok   run-time error report")
        else:
            failures.append("run-time error")
            print(f"FAIL the page does not report the run-time error: {status!r}")

        # Ctrl-C half a second into the fade after the sound setup ends the issue there, as
        # Ctrl-Break did, not at the title's key read seconds later.
        browser.navigate(server.url)
        browser.wait_for("Module.zukFirstPicture", 60)
        page = Page(browser)
        for key in ["Down"] * 6 + ["Enter"]:
            page.press(key)
        time.sleep(0.5)
        pressed = time.monotonic()
        browser.key("KeyC", "c", 67, modifiers=2)
        browser.wait_for("document.getElementById('status').className == 'ended'", 30)
        took = time.monotonic() - pressed
        status = browser.evaluate("document.getElementById('status').textContent")
        if "(exit code 255)" in status and took < 1:
            print(f"ok   Ctrl-C in a fade ended the issue in {took * 1000:.0f} ms")
        else:
            failures.append("Ctrl-C")
            print(f"FAIL Ctrl-C in a fade: {status!r} after {took * 1000:.0f} ms")

        size = sum(os.path.getsize(os.path.join(args.site, f)) for f in os.listdir(args.site))
        print(f"page: {size / 1024:.0f} KiB in {args.site}; first picture {first:.0f} ms"
              " after navigation")
    finally:
        if failures:
            for line in browser.console_messages():
                print("console:", line)
        browser.close()
        server.close()
    if failures:
        print(f"web test: {len(failures)} failed; pictures in {keep}")
        return 1
    print("web test: all screens equal zukrun's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
