#!/usr/bin/env python3
"""The magazine's web page in headless Chromium, against zukrun.

    web_test.py --site build-web/site --zukrun build/zukrun [--keep DIR]

Serves the page, opens it in headless Chromium and presses keys through the DevTools protocol
whenever the program waits for one, then checks:
- the screens: the canvas at scale 1 equals zukrun's `shot` of the same state, pixel for pixel:
  the setup dialog, the main menu, an article, 40 Downs sent at once, the closing picture, after
  which the page says that the issue has ended; every key pressed was kept from the browser;
- the page's own parts: the keys it leaves to the browser (F5, Ctrl+R, Tab, ...), the focus left
  where the reader clicks, the "Save picture" control (its PNG is zukrun's `shot`, in 4:3 too), the text layer (an article's rows as zukrun's `screen` prints them, a
  selection that Ctrl+C copies without ending the issue), the on-screen Down key and a swipe with
  touch emulation, the whole screen at 1600x1000 (scale 2), 400x800 and, with the CRT look and
  4:3, the canvas against zukrun's `shot --scale 2 --crt` and `--aspect=4:3`;
- the mouse: clicks, a right click, the wheel and a drag of an article's scroll thumb, then a tap
  and a finger held on the thumb and dragged, each state against zukrun's shot of the same mouse
  commands;
- the ends: a run-time error's report, Ctrl-C in a fade, the page opened as a file, a missing, a
  truncated, an empty and a damaged file; the service worker: a second visit with the server
  stopped (the text pages too), and a new build replacing the files it keeps;
- the addresses: an open article's address and Back, "Link to this", a visit at a section's
  address; the music through the AudioWorklet, or the ScriptProcessor where there is none;
- the issue as text: every section's page linked from the contents in menu order, a text page
  row for row against what zukrun's viewer shows, valid HTML (tidy), a phone and a wide screen;
- broken deployments that recover: a zuk3.data damaged on the server at the first visit, then
  mended; a text page damaged on the server.
Prints the page's size and its load time to the first picture. Exit status 0 when all is as
expected; on a mismatch both pictures are kept in DIR (a temporary folder by default).
"""

import argparse
import base64
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

# zukrun's key names -> DOM code, key, Windows key code.
KEYS = {
    "Up": ("ArrowUp", "ArrowUp", 38),
    "Down": ("ArrowDown", "ArrowDown", 40),
    "Enter": ("Enter", "Enter", 13),
    "Space": ("Space", " ", 32),
    "Esc": ("Escape", "Escape", 27),
}

# Each state: its name, then the keys that lead to it from the one before, each pressed when the
# program waits for a key (a burst: all at once, without waiting). "No Sound" is the seventh entry
# of the device dialog; the title waits for a key; Articles is the main menu's second entry.
BURST = "burst"
SILENT = ["Down"] * 6 + ["Enter", "Space"]
STATES = [
    ("setup dialog", []),
    ("main menu", SILENT),
    ("article", ["Down", "Enter", "Enter"]),
    ("article after 40 Downs at once", [(BURST, ["Down"] * 40)]),
    ("closing picture", ["Esc", "Esc", "Esc"]),
]

# The page's own parts, from the main menu: keys sent as events to the screen (code, Ctrl, Alt),
# which the page must leave to the browser, or take (these two do nothing in the main menu, and
# zukrun presses them too).
LEFT_TO_BROWSER = [("F5", 0, 0), ("KeyR", 1, 0), ("KeyL", 1, 0), ("KeyW", 1, 0), ("KeyT", 1, 0),
                   ("Tab", 0, 0), ("F11", 0, 0), ("F12", 0, 0), ("ArrowLeft", 0, 1)]
TAKEN = [("ArrowUp", "Up"), ("PageUp", "PgUp")]
# zukrun's side of the same session: the article's rows, then the shots after the on-screen Down
# and the swipe.
FEATURE_SCRIPT = (["idle", "key Down 6", "idle", "key Enter", "idle", "key Space", "idle"]
                  + [f"key {name}" for _, name in TAKEN]
                  + ["idle", "key Down", "idle", "key Enter", "idle", "key Enter", "idle",
                     "echo ---", "screen", "echo ---",
                     "key Esc", "idle", "key Esc", "idle",
                     "key Down", "idle", "shot {dir}/touch-down.png",
                     "key Down", "idle", "shot {dir}/swipe.png",
                     "shot --scale 2 --crt {dir}/crt.png",
                     "shot --scale 2 --aspect=4:3 --crt {dir}/crt43.png"])

# The mouse's walk, from the start: each step the page's action (a click of the left or right
# button, a wheel turn, a drag, a tap or a finger held and dragged) on the cells given, zukrun's
# command for it, and whether the state after it is compared.
MOUSE_WALK = [
    ("click", [(10, 21)], "click 10 21", False),  # No Sound: the title
    ("right", [(40, 12)], "click 40 12 right", False),  # the title goes on: the main menu
    ("click", [(5, 3)], "click 5 3", True),  # Articles
    ("wheel", [(60, 20)], "wheel 2", True),  # the highlight on the farewell letter
    ("click", [(60, 7)], "click 60 7", True),  # opens it
    ("click", [(77, 17)], "click 77 17", True),  # the down arrow: a line
    ("drag", [(77, 10), (77, 16)], "drag 77 10 77 16", True),  # the thumb to the end
    ("tap", [(77, 9)], "click 77 9", True),  # the up arrow, tapped
    ("hold", [(77, 16), (77, 10)], "drag 77 16 77 10", True),  # the thumb held and dragged up
    ("right", [(40, 12)], "click 40 12 right", True),  # back to the Articles
]

WIDTH, HEIGHT = 720, 400
SCREEN_RECT = ("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
               " return [r.x, r.y, r.width, r.height]; })()")
STATUS = "document.getElementById('status').textContent"
ENDED = "document.getElementById('status').className == 'ended'"
FAILED = f"document.getElementById('status').className == 'failed' && {STATUS}"
KEPT = "caches.keys().then(names => names.join(' '))"  # the service worker's caches


def run_zukrun(zukrun, issue, folder, name, lines):
    """Runs zukrun on the script `lines` in the issue folder; its output."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return subprocess.run([zukrun, "-C", issue, path], check=True, capture_output=True,
                          text=True).stdout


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
    run_zukrun(zukrun, issue, folder, "states.zukrun", script)
    return paths


ROWS = "Array.from(document.querySelectorAll('#text div'), d => d.textContent)"


def click(browser, element_id):
    """A click in the middle of the element `element_id`."""
    x, y, w, h = browser.evaluate(
        f"(() => {{ const r = document.getElementById('{element_id}').getBoundingClientRect();"
        f" return [r.x, r.y, r.width, r.height]; }})()")
    browser.click(x + w / 2, y + h / 2)


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


class Page:
    def __init__(self, browser, keep):
        self.browser = browser
        self.keep = keep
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

    def open(self, url, keys=()):
        self.browser.navigate(url)
        first = self.browser.wait_for("Module.zukFirstPicture", 60)
        self.pressed_at = 0
        for key in keys:
            self.press(key)
        return first

    def canvas_rgb(self):
        rect = self.browser.evaluate(SCREEN_RECT)
        if rect[2:] != [WIDTH, HEIGHT]:
            raise AssertionError(f"the canvas shows at {rect[2]}x{rect[3]}, not at scale 1")
        png = self.browser.screenshot(rect[0], rect[1], WIDTH, HEIGHT)
        width, height, rgb = chromium.read_png(png)
        return png, rgb if (width, height) == (WIDTH, HEIGHT) else b""

    def matches(self, name, reference):
        """Whether the canvas shows zukrun's `reference` PNG (looking again for a while, since
        the cursor blinks); prints the verdict and keeps the page's picture of a mismatch."""
        _, _, expected = chromium.read_png(open(reference, "rb").read())
        deadline = time.monotonic() + 3
        while True:
            png, actual = self.canvas_rgb()
            if actual == expected or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        if actual == expected:
            print(f"ok   {name}")
            return True
        shot = os.path.join(self.keep, f"browser-{name.replace(' ', '-')}.png")
        with open(shot, "wb") as f:
            f.write(png)
        count = differing_pixels(actual, expected) if actual else WIDTH * HEIGHT
        print(f"FAIL {name}: {count} pixels differ ({shot} against {reference})")
        return False

    def canvas_differs_from(self, reference):
        """The canvas's own pixels (whatever its size) against a PNG: the number that differ,
        or what is wrong. Decoded and compared in the page, since the pictures are large."""
        data = base64.b64encode(open(reference, "rb").read()).decode()
        return self.browser.evaluate(f"""(async () => {{
            const image = new Image();
            image.src = "data:image/png;base64,{data}";
            await image.decode();
            const screen = document.getElementById("screen");
            if (screen.width != image.width || screen.height != image.height)
                return `a canvas of ${{screen.width}}x${{screen.height}}, not ${{image.width}}x${{image.height}}`;
            const scratch = document.createElement("canvas");
            scratch.width = image.width;
            scratch.height = image.height;
            const context = scratch.getContext("2d");
            context.drawImage(image, 0, 0);
            const want = context.getImageData(0, 0, image.width, image.height).data;
            const got = screen.getContext("2d").getImageData(0, 0, image.width, image.height).data;
            let count = 0;
            for (let i = 0; i < got.length; i += 4)
                if (got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2])
                    ++count;
            return count;
        }})()""", wait=True)

    def resize(self, width, height):
        self.browser.call("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": 1,
                           "mobile": False})
        self.browser.wait_for(f"window.innerWidth == {width} && window.innerHeight == {height}",
                              10)
        # The page's resize handler runs at the next rendering step, before its animation frames:
        # two frames later the page has fitted itself to the new size.
        self.browser.evaluate("new Promise(done => requestAnimationFrame(() =>"
                              " requestAnimationFrame(() => done(true))))", wait=True)


def check(failures, name, ok, detail=""):
    print(f"ok   {name}" if ok else f"FAIL {name}{': ' + detail if detail else ''}")
    if not ok:
        failures.append(name)


def screens(page, url, references, failures):
    """The states of STATES, screen for screen, then the end of the issue."""
    browser = page.browser
    first = page.open(url)
    # A window listener sees each key after the screen's handler: was it kept from the page?
    browser.evaluate("window.zukKeys = []; window.addEventListener('keydown', e =>"
                     " window.zukKeys.push(e.code + (e.defaultPrevented ? '' : ' passed')))")
    for (name, keys), reference in zip(STATES, references):
        for key in keys:
            page.press(key)
        if name == "closing picture":
            browser.wait_for(ENDED, 30)
        else:
            page.wait_idle()
        if not page.matches(name, reference):
            failures.append(name)
    status = browser.evaluate(STATUS)
    check(failures, "the page says the issue has ended", "has ended (exit code 0)" in status,
          repr(status))
    passed = [k for k in browser.evaluate("window.zukKeys") if k.endswith(" passed")]
    check(failures, "the magazine's keys are kept from the browser", not passed, str(passed))
    return first


def features(page, url, zukrun, issue, keep, failures):
    """The page's own parts, in one session from the main menu, against zukrun's FEATURE_SCRIPT."""
    browser = page.browser
    out = run_zukrun(zukrun, issue, keep, "features.zukrun",
                     [line.format(dir=keep) for line in FEATURE_SCRIPT])
    article_rows = out.split("---\n")[1].rstrip("\n").split("\n")
    page.open(url, SILENT)
    page.pressed_at = page.wait_idle()

    # Keys: the browser's own stay the browser's while the issue runs; the magazine's are taken.
    def prevented(code, ctrl, alt):
        return browser.evaluate(
            f"!document.getElementById('display').dispatchEvent(new KeyboardEvent('keydown',"
            f" {{code: '{code}', key: '{code}', ctrlKey: {str(bool(ctrl)).lower()},"
            f" altKey: {str(bool(alt)).lower()}, bubbles: true, cancelable: true}}))")
    taken = [code for code, ctrl, alt in LEFT_TO_BROWSER if prevented(code, ctrl, alt)]
    check(failures, "F5, Ctrl+R, Tab, F11, Alt+Left ... left to the browser", not taken,
          f"kept from it: {taken}")
    left = [code for code, _ in TAKEN if not prevented(code, 0, 0)]
    check(failures, "arrows and PgUp taken", not left, f"left to the browser: {left}")
    page.wait_idle()

    # Focus: a click beside the screen leaves it; a click on the screen gives it back.
    def active():
        return browser.evaluate("document.activeElement.id || document.activeElement.tagName")
    x, y, w, h = browser.evaluate(
        "(() => { const r = document.getElementById('status').getBoundingClientRect();"
        " return [r.x, r.y, r.width, r.height]; })()")
    browser.click(x + w / 2, y + h / 2)
    outside = active()
    sx, sy, _, _ = browser.evaluate(SCREEN_RECT)
    browser.click(sx + 360, sy + 200)
    check(failures, "the focus stays where the reader clicks",
          outside == "BODY" and active() == "display",
          f"after a click beside the screen: {outside}; on it: {active()}")

    # The text layer: an article's rows as zukrun reads them off the screen ...
    for key in ["Down", "Enter", "Enter"]:
        page.press(key)
    page.wait_idle()
    # (The program sends the rows before it waits.)
    rows = browser.evaluate(ROWS)
    check(failures, "the text layer holds the article's rows", rows == article_rows,
          "\n".join(f"  page:   {a!r}\n  zukrun: {b!r}" for a, b in zip(rows, article_rows)
                    if a != b))
    # ... and a selection across three of them, dragged over the screen cell by cell, is what
    # Ctrl+C copies, without ending the issue.
    browser.evaluate("document.addEventListener('copy', () =>"
                     " window.zukCopied = getSelection().toString())")
    browser.mouse_drag(sx + 4 * 9 + 2, sy + 8 * 16 + 8, sx + 41 * 9 - 2, sy + 10 * 16 + 8)
    expected = "\n".join([article_rows[8][4:], article_rows[9], article_rows[10][:41]])
    browser.key("KeyC", "c", 67, modifiers=2)
    copied = browser.wait_for("window.zukCopied", 5)
    check(failures, "a selection over the text layer is copied", copied == expected,
          f"{copied!r}, not {expected!r}")
    browser.evaluate("getSelection().removeAllRanges()")
    page.press("Esc")
    page.press("Esc")
    page.wait_idle()
    check(failures, "Ctrl+C with a selection leaves the issue running",
          not browser.evaluate(ENDED), browser.evaluate(STATUS))

    # Touch: the on-screen keys appear; Down moves the highlight as the key does, and so does a
    # swipe up the screen by one row's height.
    browser.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    browser.wait_for("!document.getElementById('keys').hidden", 5)
    bx, by = browser.evaluate(
        "(() => { const r = document.querySelector('#keys [data-code=ArrowDown]')"
        ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    page.pressed_at = page.wait_idle()
    browser.touch([(bx, by)])
    page.wait_idle()
    if not page.matches("the on-screen Down key", os.path.join(keep, "touch-down.png")):
        failures.append("touch Down")
    sx, sy, _, _ = browser.evaluate(SCREEN_RECT)
    page.pressed_at = page.wait_idle()
    browser.touch([(sx + 360, sy + 300), (sx + 360, sy + 285), (sx + 360, sy + 270)])
    page.wait_idle()
    if not page.matches("a swipe up the screen", os.path.join(keep, "swipe.png")):
        failures.append("swipe")

    # Any screen size: scale 2 at 1600x1000, centred; with the CRT look and 4:3 the canvas is
    # zukrun's picture at that look; at 400x800 the whole screen inside the viewport.
    page.resize(1600, 1000)
    rect = browser.evaluate(SCREEN_RECT)
    check(failures, "scale 2 in a 1600x1000 window, centred",
          [rect[0], rect[2], rect[3]] == [(1600 - 1440) / 2, 1440, 800], f"x, y, w, h = {rect}")

    def toggle(button):
        click(browser, button)
    toggle("crt")
    browser.wait_for("document.getElementById('screen').width == 1440", 5)
    differ = page.canvas_differs_from(os.path.join(keep, "crt.png"))
    check(failures, "the CRT look at scale 2 equals zukrun's shot", differ == 0,
          f"{differ} pixels differ")
    check(failures, "a click on the CRT button leaves the focus on the screen",
          active() == "display", active())
    page.resize(1600, 1200)
    toggle("aspect")
    browser.wait_for("document.getElementById('screen').height == 1080", 5)
    differ = page.canvas_differs_from(os.path.join(keep, "crt43.png"))
    check(failures, "4:3 with the CRT look at scale 2 equals zukrun's shot", differ == 0,
          f"{differ} pixels differ")
    page.resize(400, 800)
    x, y, w, h = browser.evaluate(SCREEN_RECT)
    check(failures, "the whole screen inside a 400x800 viewport",
          x >= 0 and y >= 0 and x + w <= 400 and y + h <= 800 and w > 300,
          f"x, y, w, h = {x, y, w, h}")
    check(failures, "the CRT look says once that it cannot show so small",
          "CRT look" in browser.evaluate(STATUS), browser.evaluate(STATUS))
    page.resize(1600, 1200)
    check(failures, "the CRT look's note goes when the window grows",
          "CRT look" not in browser.evaluate(STATUS), browser.evaluate(STATUS))
    toggle("crt")
    toggle("aspect")
    browser.call("Emulation.setTouchEmulationEnabled", {"enabled": False})
    page.resize(800, 600)


def mouse(page, url, zukrun, issue, keep, failures):
    """The mouse's walk of MOUSE_WALK, state for state against zukrun's shots of it."""
    browser = page.browser
    script = []
    for index, (_, _, command, compared) in enumerate(MOUSE_WALK):
        script += ["idle", command]
        if compared:
            script += ["idle", f"shot {keep}/mouse-{index}.png"]
    run_zukrun(zukrun, issue, keep, "mouse.zukrun", script)
    page.open(url)

    def at(cell):  # the middle of a cell's pixels, at scale 1, where the screen is now
        sx, sy, _, _ = browser.evaluate(SCREEN_RECT)
        return sx + (cell[0] - 1) * 9 + 4.5, sy + (cell[1] - 1) * 16 + 8

    for index, (action, cells, command, compared) in enumerate(MOUSE_WALK):
        if action in ("tap", "hold"):  # (the on-screen keys appear, and the screen moves up)
            browser.call("Emulation.setTouchEmulationEnabled", {"enabled": True,
                                                                "maxTouchPoints": 5})
            browser.wait_for("!document.getElementById('keys').hidden", 5)
        page.pressed_at = page.wait_idle()
        (x, y), (x1, y1) = at(cells[0]), at(cells[-1])
        if action in ("click", "right"):
            browser.click(x, y, "left" if action == "click" else "right")
        elif action == "wheel":
            browser.wheel(x, y, 100)
            browser.wheel(x, y, 100)
        elif action == "drag":
            browser.mouse_drag(x, y, x1, y1)
        elif action == "tap":
            browser.touch([(x, y)])
        else:
            browser.touch([(x, y)] + [(x, y + (y1 - y) * i / 8) for i in range(1, 9)], hold=0.5)
        page.wait_idle()
        if compared and not page.matches(f"the mouse: {action} ({command})",
                                         os.path.join(keep, f"mouse-{index}.png")):
            failures.append(command)
    browser.call("Emulation.setTouchEmulationEnabled", {"enabled": False})


def save_picture(page, url, zukrun, issue, keep, failures):
    """The "Save picture" control: the PNG it downloads is zukrun's shot of the same screen, also
    in 4:3, named with the date and time."""
    browser = page.browser
    run_zukrun(zukrun, issue, keep, "picture.zukrun",
               ["idle", "key Down 6", "idle", "key Enter", "idle", "key Space", "idle",
                f"shot {keep}/picture.png", f"shot --aspect=4:3 {keep}/picture43.png"])
    downloads = os.path.join(keep, "downloads")
    os.makedirs(downloads, exist_ok=True)
    browser.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads},
                 browser_level=True)

    def click(button):  # as the reader clicks: a download the page starts then is theirs
        x, y, w, h = browser.evaluate(
            f"(() => {{ const r = document.getElementById('{button}').getBoundingClientRect();"
            f" return [r.x, r.y, r.width, r.height]; }})()")
        browser.click(x + w / 2, y + h / 2)
    for aspect, reference in [(False, "picture.png"), (True, "picture43.png")]:
        # Each from a page of its own: a browser asks the reader before a page's second
        # download in quick succession (headless Chromium says no).
        page.open(url, SILENT)
        page.wait_idle()
        if aspect:
            click("aspect")
        before = set(os.listdir(downloads))
        click("save-picture")
        deadline = time.monotonic() + 10
        new = []
        while not new and time.monotonic() < deadline:
            time.sleep(0.05)
            new = [n for n in set(os.listdir(downloads)) - before if n.endswith(".png")]
        name = f"Save picture{' in 4:3' if aspect else ''}"
        if not new:
            check(failures, name, False, "nothing was downloaded")
            continue
        _, _, want = chromium.read_png(open(os.path.join(keep, reference), "rb").read())
        width, height, got = chromium.read_png(open(os.path.join(downloads, new[0]), "rb").read())
        check(failures, f"{name}: {new[0]} is zukrun's shot",
              # (The browser adds " (1)" to a name it has saved already.)
              got == want and re.fullmatch(r"zuk3-\d{4}(-\d\d){5}( \(\d+\))?\.png", new[0]),
              f"{width}x{height}, {differing_pixels(got, want) if len(got) == len(want) else 'all'}"
              " pixels differ")
    click("aspect")  # back: the page remembers it
    check(failures, "a click on Save picture leaves the focus on the screen",
          browser.evaluate("document.activeElement.id") == "display")


def ends(page, url, failures):
    """A run-time error's report, and Ctrl-C in a fade."""
    browser = page.browser
    # The data file disappears while the Articles submenu waits, so opening an article cannot
    # find it. (FS is emscripten's file system, a global of the page.)
    page.open(url, SILENT + ["Down", "Enter"])
    page.wait_idle()
    browser.evaluate("FS.unlink('/issue/zuk3.dat')")
    page.press("Enter")
    browser.wait_for(ENDED, 30)
    status = browser.evaluate(STATUS)
    check(failures, "run-time error report",
          "(exit code 2)" in status and "Runtime error 2: file not found" in status, repr(status))

    # Ctrl-C in the fade after the sound setup ends the issue there, as Ctrl-Break did, not at
    # the title's key read seconds later: the last screen is the setup picture darkened (no pixel
    # brighter than it, as the title's would be), not yet black.
    page.open(url, ["Down"] * 6)
    page.wait_idle()
    _, setup = page.canvas_rgb()
    page.press("Enter")
    deadline = time.monotonic() + 30
    while page.canvas_rgb()[1] == setup and time.monotonic() < deadline:
        pass  # until the fade has begun
    browser.key("KeyC", "c", 67, modifiers=2)
    browser.wait_for(ENDED, 30)
    status = browser.evaluate(STATUS)
    _, last = page.canvas_rgb()
    brighter = sum(1 for a, b in zip(last, setup) if a > b) if len(last) == len(setup) else -1
    check(failures, "Ctrl-C in a fade ends the issue in the fade",
          "(exit code 255)" in status and 0 <= brighter <= 3 * 9 * 16 and any(last),
          f"{status!r}; {brighter} components brighter than the setup's")


def addresses(page, url, references, failures):
    """An open article's address: its own history entry, which Back leaves, closing it as Esc
    does; Esc taking the name off the address; "Link to this"; a visit at a section's address,
    which offers its text page and starts the magazine from its beginning all the same."""
    browser = page.browser
    page.open(url, SILENT + ["Down", "Enter"])
    page.wait_idle()
    submenu = browser.evaluate(ROWS)
    entries = browser.evaluate("history.length")
    page.press("Enter")
    page.wait_idle()
    address = browser.evaluate("location.hash")
    browser.evaluate("window.zukCopied = null; navigator.clipboard.writeText = text =>"
                     " { window.zukCopied = text; return Promise.resolve(); }")
    click(browser, "linkto")
    copied = browser.wait_for("window.zukCopied", 5)
    check(failures, "an open article names itself in the address, Link to this copies its text",
          address == "#article-1" and browser.evaluate("history.length") == entries + 1 and
          copied == url + "text/article-1.html" and
          browser.evaluate("document.getElementById('astext').href") == copied,
          f"address {address!r}, {browser.evaluate('history.length') - entries} new entries,"
          f" copied {copied!r}")
    page.pressed_at = browser.evaluate("Module.zukIdleCount")
    browser.evaluate("history.back()")
    try:
        page.wait_idle(10)
    except TimeoutError:
        pass
    check(failures, "Back closes the article as Esc does, back in the submenu",
          browser.evaluate(ROWS) == submenu and browser.evaluate("location.hash") == "" and
          not browser.evaluate(ENDED), browser.evaluate("location.href"))
    page.wait_idle()
    page.press("Enter")
    page.wait_idle()
    opened = browser.evaluate("location.hash")
    page.press("Esc")
    page.wait_idle()
    browser.wait_for("location.hash == ''", 5)
    check(failures, "Esc takes the article's name off the address", opened == "#article-1")

    # At a section's address: its text page offered; the magazine starts at its setup all the same.
    browser.navigate("about:blank")
    browser.navigate(url + "#article-3")
    browser.wait_for("!document.getElementById('sent').hidden", 30)
    sent = browser.evaluate("[document.getElementById('sent-title').textContent,"
                            " document.getElementById('sent-link').href, location.hash]")
    browser.wait_for("Module.zukFirstPicture", 60)
    click(browser, "sent-start")
    page.pressed_at = 0
    page.wait_idle()
    check(failures, "a section's address offers its text page",
          sent == ["Farewell Letter", url + "text/article-3.html", "#article-3"] and
          browser.evaluate("document.getElementById('sent').hidden && location.hash == '' &&"
                           " document.activeElement.id == 'display'"), str(sent))
    if not page.matches("the magazine from its start after a section's address", references[0]):
        failures.append("start after a section's address")
    browser.navigate("about:blank")
    browser.navigate(url + "#no-such-section")
    browser.wait_for("Module.zukFirstPicture && location.hash == ''", 60)
    check(failures, "an address that names no section is dropped",
          browser.evaluate("document.getElementById('sent').hidden"))


def viewer_pages(zukrun, issue, keep, sections):
    """What the article viewer shows of each text section, opened through the menus as the
    contents place it: `sections` is [(name, main menu entry, submenu entry or None, lines)], in
    menu order, every entry counted from 0. Pages through each with PgDn, then End, and returns
    for each name the line count the viewer's indicator gives and the lines it showed, by
    number."""
    script = ["idle", "key Down 6", "idle", "key Enter", "idle", "key Space"]
    row = 0
    sub_row = None
    for name, top, sub, lines in sections:
        if sub is None or sub_row is None or top != row:
            if sub_row is not None:
                script += ["idle", "key Esc"]
                sub_row = None
            script += ["idle", "key Down"] * (top - row) + ["idle", "key Enter"]
            row = top
            if sub is not None:
                sub_row = 0
        if sub is not None:
            script += ["idle", "key Down"] * (sub - sub_row) + ["idle", "key Enter"]
            sub_row = sub
        script += ["idle", f"echo === {name}", "screen"]
        for _ in range(len(lines) // 15 + 1):
            script += ["idle", "key PgDn", "idle", "screen"]
        script += ["idle", "key End", "idle", "screen", "idle", "key Esc"]
    out = run_zukrun(zukrun, issue, keep, "sections.zukrun", script).split("\n")
    shown = {}
    at = 0
    while at < len(out):
        if not out[at].startswith("=== "):
            at += 1
            continue
        name = out[at][4:]
        at += 1
        count, lines = 0, {}
        while at + 25 <= len(out) and not out[at].startswith("=== "):
            screen = out[at:at + 25]
            at += 25
            indicator = re.search(r"\[(\d+)/(\d+)\]", screen[22])
            end, count = int(indicator.group(1)), int(indicator.group(2))
            for i in range(15):
                lines[end - 15 + i] = screen[5 + i][8:72].rstrip()
        shown[name] = (count, lines)
    return shown


def text_site(page, url, site, zukrun, issue, keep, failures):
    """The issue as text: every section's page exists and is linked from the contents, in the
    menus' order; a text page holds what the viewer shows of its section, row for row; a picture's
    page shows its picture; every page is valid HTML (tidy) with its language, title, description
    and one <h1>; on a phone a page reads without zoom or sideways scrolling, on a wide screen
    it keeps the 80 columns."""
    browser = page.browser
    pages = [os.path.join(site, "index.html"), os.path.join(site, "contents.html")] + sorted(
        glob.glob(os.path.join(site, "text", "*.html")))
    invalid = {}
    for path in pages:
        tidy = subprocess.run(["tidy", "-q", "-e", path], capture_output=True, text=True)
        if tidy.returncode >= 2:
            invalid[os.path.relpath(path, site)] = tidy.stderr.strip()
    check(failures, f"tidy finds no error in the site's {len(pages)} pages", not invalid,
          str(invalid))

    browser.navigate(url + "contents.html")
    browser.wait_for("document.readyState == 'complete'", 10)
    entries = browser.evaluate(
        "Array.from(document.querySelectorAll('ul.contents > li')).flatMap((li, top) => {"
        " const sub = li.querySelector(':scope > ul');"
        " return sub ? Array.from(sub.children, (item, i) =>"
        " [item.querySelector('a').getAttribute('href'), top, i])"
        " : [[li.querySelector(':scope > a').getAttribute('href'), top, null]]; })")
    files = sorted("text/" + os.path.basename(p) for p in glob.glob(os.path.join(site, "text",
                                                                                 "*.html")))
    check(failures, f"the contents link every section's page once ({len(entries)})",
          sorted(e[0] for e in entries) == files and len(files) == 30,
          f"linked {[e[0] for e in entries]}, written {files}")

    described = "(() => [document.documentElement.lang, document.title,"
    described += " (document.querySelector('meta[name=description]') || {}).content,"
    described += " document.querySelectorAll('h1').length])()"
    sections, pictures, undescribed = [], [], []
    for href, top, sub in entries:
        browser.navigate(url + href)
        browser.wait_for("document.readyState == 'complete'", 10)
        lang, title, description, headings = browser.evaluate(described)
        if not (lang == "en" and title and description and headings == 1):
            undescribed.append(href)
        text = browser.evaluate("(document.querySelector('pre.text') || {}).textContent")
        if text is None:
            pictures.append((href, browser.evaluate(
                "(() => { const i = document.querySelector('.picture img');"
                " return i && i.complete && i.naturalWidth == 720 &&"
                " i.alt == document.querySelector('h1').textContent; })()")))
        else:
            name = os.path.basename(href)[:-5]
            sections.append((name, top, sub, text.split("\n")[:-1]))
    check(failures, "every page has its language, a title, a description and one <h1>",
          not undescribed, str(undescribed))
    check(failures, f"the {len(pictures)} pictures' pages show their pictures",
          len(pictures) == 5 and all(ok for _, ok in pictures), str(pictures))

    shown = viewer_pages(zukrun, issue, keep, sections)
    differ = []
    for name, _, _, lines in sections:
        count, rows = shown.get(name, (0, {}))
        expected = max(len(lines) + 2, 16)
        for number in range(1, expected):
            want = lines[number - 1].rstrip() if number <= len(lines) else ""
            if count != expected or rows.get(number) != want:
                differ.append(f"{name} line {number}: page {want!r}, viewer {rows.get(number)!r}"
                              f" (of {count})")
                break
    check(failures, f"the {len(sections)} text pages hold what the viewer shows, row for row",
          len(sections) == 25 and not differ, "\n  ".join(differ))

    # A phone: the prose wraps to the screen, at a readable size, and the page does not scroll
    # sideways; a wide screen: the 80 columns. The magazine's page lets a pinch zoom its screen.
    page.resize(390, 844)
    browser.navigate(url + "text/iv-1.html")
    browser.wait_for("document.readyState == 'complete'", 10)
    phone = browser.evaluate(
        "(() => { const pre = document.querySelector('pre.text');"
        " const prose = Array.from(pre.querySelectorAll('.p'));"
        " return [document.documentElement.scrollWidth <= innerWidth,"
        " parseFloat(getComputedStyle(pre).fontSize),"
        " prose.every(p => getComputedStyle(p).whiteSpace == 'normal' &&"
        " p.getBoundingClientRect().right <= innerWidth)]; })()")
    page.resize(1280, 800)
    wide = browser.evaluate(
        "(() => { const pre = document.querySelector('pre.text');"
        " const ch = document.createElement('span'); ch.textContent = '0'.repeat(80);"
        " pre.appendChild(ch); const w = ch.getBoundingClientRect().width; ch.remove();"
        " return [getComputedStyle(pre.querySelector('.p')).whiteSpace,"
        " pre.clientWidth >= w]; })()")
    page.resize(390, 844)
    browser.navigate(url)
    browser.wait_for("Module.zukFirstPicture", 60)
    pinch = browser.evaluate("getComputedStyle(document.getElementById('display')).touchAction")
    page.resize(800, 600)
    check(failures, "a text page reads on a phone and keeps 80 columns on a wide screen; the"
          " magazine's screen lets a pinch zoom", phone[0] and phone[1] >= 16 and phone[2] and
          wide == ["pre", True] and pinch == "pinch-zoom", f"{phone}, {wide}, {pinch}")


def music(page, url, failures):
    """The music plays through an AudioWorklet where the browser has one (this machine is a
    secure context), and through a ScriptProcessor where it has none."""
    browser = page.browser
    players = []
    for hide in [False, True]:
        if hide:
            hidden = browser.call("Page.addScriptToEvaluateOnNewDocument", {
                "source": "delete window.AudioWorkletNode;"})
        page.open(url, ["Enter"] * 4 + ["Space"])
        page.wait_idle()
        played = browser.wait_for("Module.zukAudio && Module.zukAudio.player &&"
                                  " Module.zukAudio.context.currentTime > 1 &&"
                                  " [Module.zukAudio.player, Module.zukAudio.underruns]", 30)
        players.append(played)
    browser.call("Page.removeScriptToEvaluateOnNewDocument",
                 {"identifier": hidden["identifier"]})
    check(failures, "the music plays through a worklet, else through a ScriptProcessor",
          players[0] == ["worklet", 0] and players[1][0] == "script processor", str(players))


def integrity(path):
    """The SHA-256 of a file as the service worker's list and Subresource Integrity write it."""
    return "sha256-" + base64.b64encode(hashlib.sha256(open(path, "rb").read()).digest()).decode()


def damage(path, how):
    """Breaks a file of a copy of the site as a bad upload does: "remove"d, "truncate"d to half,
    "empty", or "damage"d (bytes in its middle changed, its size kept)."""
    if how == "remove":
        os.remove(path)
    elif how == "truncate":
        os.truncate(path, os.path.getsize(path) // 2)
    elif how == "empty":
        os.truncate(path, 0)
    else:
        with open(path, "r+b") as f:
            f.seek(os.path.getsize(path) // 2)
            middle = f.read(16)
            f.seek(-len(middle), os.SEEK_CUR)
            f.write(bytes(b ^ 0x5A for b in middle))


def offline_and_broken(site, failures):
    """A new build replacing the kept one, a second visit with the server stopped, the text pages
    then; the page as a file; missing and damaged files."""
    scratch = tempfile.mkdtemp(prefix="zuk-web-site-")
    visited = os.path.join(scratch, "visited")
    shutil.copytree(site, visited)
    server = chromium.Server(visited)
    browser = chromium.Browser(width=800, height=600)
    try:
        browser.navigate(server.url)
        browser.wait_for("Module.zukFirstPicture", 60)
        browser.wait_for("!!navigator.serviceWorker.controller", 30)
        first = browser.evaluate(KEPT, wait=True)
        # A new build: another page and another worker's edition. The visit after it fetches
        # them; the one after that reads them.
        index = os.path.join(visited, "index.html")
        before = integrity(index)
        text = open(index).read()
        with open(index, "w") as f:
            f.write(text.replace("<title>", "<title>The next build: "))
        worker = os.path.join(visited, "sw.js")
        text = open(worker).read()
        with open(worker, "w") as f:
            f.write(text.replace('var EDITION = "', 'var EDITION = "next-')
                    .replace(before, integrity(index)))
        browser.navigate(server.url)
        browser.wait_for("Module.zukFirstPicture", 60)
        browser.wait_for(f"{STATUS}.includes('new edition')", 30)
        browser.navigate(server.url)
        browser.wait_for("Module.zukFirstPicture", 60)
        now = browser.evaluate(KEPT, wait=True)
        check(failures, "a new build replaces the kept files",
              now.startswith("zuk3-next-") and " " not in now and
              browser.evaluate("document.title.startsWith('The next build')"),
              f"kept: {first!r}, then {now!r}")
        server.close()
        browser.navigate(server.url)
        try:
            browser.wait_for("Module.zukFirstPicture", 30)
            check(failures, "a second visit with the server stopped", True)
        except TimeoutError:
            check(failures, "a second visit with the server stopped", False,
                  browser.evaluate(STATUS))
        # The text pages read offline too; a folder's address is no page, never the magazine's.
        read = []
        for name in ["contents.html", "text/article-1.html", "text/ansi-1.html"]:
            browser.navigate(server.url + name)
            try:
                browser.wait_for("document.readyState == 'complete' &&"
                                 " document.querySelectorAll('h1').length == 1", 10)
                read.append(name)
            except TimeoutError:
                pass
        browser.navigate(server.url + "text/")
        browser.wait_for("document.readyState == 'complete'", 10)
        folder = browser.evaluate("!!document.getElementById('display')")
        check(failures, "the text pages read with the server stopped, a folder is not the page",
              len(read) == 3 and not folder, f"read: {read}; the magazine at text/: {folder}")

        browser.navigate("file://" + os.path.join(os.path.abspath(site), "index.html"))
        status = browser.wait_for(FAILED, 10)
        check(failures, "opened as a file, the page says it must be served",
              "must be served" in status and "make serve" in status, repr(status))

        # A copy of the site, each time with one file broken.
        # A copy of the site, each time with one file broken; an empty zuk3.js, which runs without
        # a word, is named within 10 s.
        for name, how, says, within in [("zuk3.wasm", "remove", "zuk3.wasm is missing", 20),
                                        ("zuk3.data", "truncate", "zuk3.data is damaged", 20),
                                        ("zuk3.data", "damage", "zuk3.data is damaged", 20),
                                        ("zuk3.js", "remove", "zuk3.js is missing", 20),
                                        ("zuk3.js", "empty", "zuk3.js is damaged", 10)]:
            copy = os.path.join(scratch, f"{name}-{how}")
            shutil.copytree(site, copy)
            damage(os.path.join(copy, name), how)
            broken = chromium.Server(copy)
            try:
                browser.navigate(broken.url)
                status = browser.wait_for(FAILED, within)
            except TimeoutError:
                status = browser.evaluate(STATUS)
            finally:
                broken.close()
            check(failures, f"{name} ({how}): the page names it", says in status and
                  "ASSERTIONS" not in status, repr(status))
    finally:
        browser.close()
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)


def recovery(site, failures):
    """Broken deployments that must not stay broken: a zuk3.data damaged on the server at the
    first visit (its size kept) is named by the page and refused by the service worker, and once
    the server is mended the next visit reads the issue and keeps it; a text page damaged on the
    server leaves the magazine running, and the worker keeps nothing of that edition and says
    which file it refused."""
    scratch = tempfile.mkdtemp(prefix="zuk-web-recovery-")
    browser = chromium.Browser(width=800, height=600)
    servers = []
    try:
        copy = os.path.join(scratch, "data")
        shutil.copytree(site, copy)
        data = os.path.join(copy, "zuk3.data")
        good = open(data, "rb").read()
        damage(data, "damage")
        server = chromium.Server(copy)
        servers.append(server)
        browser.navigate(server.url)
        status = browser.wait_for(FAILED, 20)
        # The worker, registered on this visit all the same, keeps none of it.
        browser.evaluate("window.zukRefused = null; navigator.serviceWorker.addEventListener("
                         "'message', e => window.zukRefused = e.data.zukDamaged);"
                         " navigator.serviceWorker.startMessages();"
                         " navigator.serviceWorker.register('sw.js').then(() => 1, () => 1)",
                         wait=True)
        try:
            refused = browser.wait_for("window.zukRefused", 30)
        except TimeoutError:
            refused = None
        kept = browser.evaluate(KEPT, wait=True)
        check(failures, "zuk3.data damaged on the server: the page names it, the worker keeps none",
              "zuk3.data is damaged" in status and refused == ["zuk3.data"] and kept == "",
              f"page: {status!r}; worker refused {refused}, kept {kept!r}")
        with open(data, "wb") as f:
            f.write(good)
        browser.navigate(server.url)
        browser.wait_for("Module.zukFirstPicture", 60)
        browser.wait_for("!!navigator.serviceWorker.controller", 30)
        kept = browser.evaluate(KEPT, wait=True)
        server.close()
        browser.navigate(server.url)
        try:
            browser.wait_for("Module.zukFirstPicture", 30)
            offline = True
        except TimeoutError:
            offline = False
        check(failures, "the server mended, the next visit reads the issue and keeps it",
              kept.startswith("zuk3-") and offline, f"kept {kept!r}; offline: {offline}")

        copy = os.path.join(scratch, "text")
        shutil.copytree(site, copy)
        damage(os.path.join(copy, "text", "article-1.html"), "damage")
        server = chromium.Server(copy)
        servers.append(server)
        browser.navigate(server.url)
        browser.wait_for("Module.zukFirstPicture", 60)
        try:
            status = browser.wait_for(f"{STATUS}.includes('not kept') && {STATUS}", 30)
        except TimeoutError:
            status = browser.evaluate(STATUS)
        kept = browser.evaluate(KEPT, wait=True)
        check(failures, "a text page damaged on the server: the page runs, nothing is kept",
              "text/article-1.html" in status and kept == "" and
              not browser.evaluate(FAILED), f"status {status!r}, kept {kept!r}")
    finally:
        browser.close()
        for server in servers:
            server.close()
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--zukrun", required=True)
    parser.add_argument("--issue", help="the native issue folder (default: beside zukrun)")
    parser.add_argument("--keep", help="where to keep the pictures of a mismatch")
    args = parser.parse_args()
    zukrun = os.path.abspath(args.zukrun)
    issue = args.issue or os.path.join(os.path.dirname(zukrun), "issue")
    keep = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="zuk-web-test-"))
    os.makedirs(keep, exist_ok=True)

    references = zukrun_shots(zukrun, issue, keep)
    failures = []
    server = chromium.Server(args.site)
    browser = chromium.Browser(width=800, height=600)
    try:
        page = Page(browser, keep)
        first = screens(page, server.url, references, failures)
        features(page, server.url, zukrun, issue, keep, failures)
        mouse(page, server.url, zukrun, issue, keep, failures)
        save_picture(page, server.url, zukrun, issue, keep, failures)
        ends(page, server.url, failures)
        addresses(page, server.url, references, failures)
        music(page, server.url, failures)
        text_site(page, server.url, args.site, zukrun, issue, keep, failures)
    finally:
        if failures:
            for line in browser.console_messages():
                print("console:", line)
        browser.close()
        server.close()
    offline_and_broken(args.site, failures)
    recovery(args.site, failures)

    size = sum(os.path.getsize(os.path.join(args.site, f)) for f in os.listdir(args.site))
    print(f"page: {size / 1024:.0f} KiB in {args.site}; first picture {first:.0f} ms"
          " after navigation")
    if failures:
        print(f"web test: {len(failures)} failed; pictures in {keep}")
        return 1
    print("web test: all as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
