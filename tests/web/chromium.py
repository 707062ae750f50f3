"""Headless Chromium for the browser build's test and benchmark, with nothing beyond Python.

The DevTools protocol runs over the pipe Chromium opens with --remote-debugging-pipe (file
descriptors 3 and 4, messages ending in a NUL byte), so no WebSocket library is needed. Also here:
a quiet local HTTP server for the page and a reader of the 8-bit PNG files that zukrun and
Chromium write.
"""

import base64
import functools
import http.server
import json
import os
import select
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import zlib

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-dev-shm-usage"]  # containers often have a small /dev/shm


class Browser:
    """One headless Chromium with a fresh profile, and the page it shows."""

    def __init__(self, width=800, height=600, chromium="chromium"):
        self.profile = tempfile.mkdtemp(prefix="zuk-chromium-")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()

        def child():
            # Put the pipe ends at 3 (commands in) and 4 (answers out), via copies above 4.
            a, b = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(a, 3)
            os.dup2(b, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)

        args = [chromium] + FLAGS + ["--user-data-dir=" + self.profile,
                                     "--remote-debugging-pipe", f"--window-size={width},{height}",
                                     "about:blank"]
        self.proc = subprocess.Popen(args, preexec_fn=child, close_fds=False,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.out, self.inp = to_browser_w, from_browser_r
        self.buffer = b""
        self.last_id = 0
        self.events = []
        self.session = None
        pages = [t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": pages[0]["targetId"], "flatten": True})["sessionId"]
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def call(self, method, params=None, browser_level=False, timeout=60):
        """Sends one command (to the page unless browser_level) and returns its result."""
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if self.session and not browser_level:
            message["sessionId"] = self.session
        os.write(self.out, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._next(deadline)
            if reply.get("id") == self.last_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def _next(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("Chromium did not answer")
            ready, _, _ = select.select([self.inp], [], [], left)
            if ready:
                chunk = os.read(self.inp, 1 << 20)
                if not chunk:
                    raise EOFError("Chromium closed its DevTools pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def evaluate(self, expression, wait=False):
        """The value of `expression` in the page; `wait`: the value its promise resolves to."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": wait})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout, poll=0.05):
        """Polls `expression` in the page until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except RuntimeError as error:  # e.g. before the page has defined what it names
                value, last_error = None, error
            else:
                last_error = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"timed out waiting for {expression}"
                                   + (f" ({last_error})" if last_error else ""))
            time.sleep(poll)

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def key(self, code, key, key_code, text="", modifiers=0):
        """Presses and releases one key, as the keyboard would (trusted events). `modifiers`:
        the DevTools bits, Alt 1, Ctrl 2, Meta 4, Shift 8."""
        down = {"type": "keyDown", "code": code, "key": key, "windowsVirtualKeyCode": key_code,
                "nativeVirtualKeyCode": key_code, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "code": code, "key": key,
                                             "windowsVirtualKeyCode": key_code,
                                             "nativeVirtualKeyCode": key_code,
                                             "modifiers": modifiers})

    def mouse_drag(self, x0, y0, x1, y1, steps=8, button="left"):
        """Presses the button ("left" or "right") at (x0, y0), moves to (x1, y1) and lets go (a
        selection)."""
        held = 1 if button == "left" else 2

        def mouse(kind, x, y, buttons):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button,
                                                   "buttons": buttons, "clickCount": 1})
        mouse("mousePressed", x0, y0, held)
        for i in range(1, steps + 1):
            mouse("mouseMoved", x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, held)
        mouse("mouseReleased", x1, y1, 0)

    def click(self, x, y, button="left"):
        self.mouse_drag(x, y, x, y, steps=0, button=button)

    def wheel(self, x, y, delta_y):
        """The mouse wheel turned over (x, y) by `delta_y` pixels (100 a notch; positive: down)."""
        self.call("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": x, "y": y,
                                               "deltaX": 0, "deltaY": delta_y})

    def touch(self, points, hold=0.0):
        """A finger on the screen along `points` [(x, y), ...]: down at the first, held still
        there for `hold` seconds, up after the last (one point: a tap). Needs touch emulation
        (Emulation.setTouchEmulationEnabled)."""
        x, y = points[0]
        self.call("Input.dispatchTouchEvent", {"type": "touchStart",
                                               "touchPoints": [{"x": x, "y": y}]})
        time.sleep(hold)
        for x, y in points[1:]:
            self.call("Input.dispatchTouchEvent", {"type": "touchMove",
                                                   "touchPoints": [{"x": x, "y": y}]})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def screenshot(self, x, y, width, height):
        """PNG bytes of the page's pixels in that rectangle, at scale 1."""
        shot = self.call("Page.captureScreenshot",
                         {"format": "png", "clip": {"x": x, "y": y, "width": width,
                                                    "height": height, "scale": 1}})
        return base64.b64decode(shot["data"])

    def console_messages(self):
        lines = []
        for event in self.events:
            if event.get("method") == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(a.get("value", a.get("description", "")))
                                      for a in event["params"]["args"]))
            elif event.get("method") == "Runtime.exceptionThrown":
                lines.append("exception: " + json.dumps(event["params"]["exceptionDetails"]))
        return lines

    def close(self):
        try:
            self.call("Browser.close", browser_level=True, timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.out)
        os.close(self.inp)
        shutil.rmtree(self.profile, ignore_errors=True)


class Server:
    """Serves `folder` on 127.0.0.1 at a free port, quietly, from a thread."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def read_png(data):
    """Decodes a non-interlaced PNG (greyscale, RGB or RGBA of 8 bits, or palette of 1-8 bits):
    (width, height, RGB bytes)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header, palette = 8, [], None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, color, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(color)
    if channels is None or interlace != 0 or (depth != 8 and color != 3):
        raise ValueError(f"unsupported PNG (depth {depth}, colour type {color})")
    raw = zlib.decompress(b"".join(idat))
    stride = (width * channels * depth + 7) // 8
    bpp = max(1, channels * depth // 8)
    rgb, previous, at = bytearray(), bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        _unfilter(kind, line, previous, bpp)
        previous = line
        if color == 3:
            per_byte = 8 // depth
            mask = (1 << depth) - 1
            for x in range(width):
                shift = 8 - depth * (x % per_byte + 1)
                index = (line[x // per_byte] >> shift) & mask
                rgb += palette[index * 3:index * 3 + 3]
        elif channels == 3:
            rgb += line
        else:
            for i in range(0, stride, channels):
                rgb += line[i:i + 3] if channels == 4 else bytes((line[i],)) * 3
    return width, height, bytes(rgb)


def _unfilter(kind, line, previous, bpp):
    n = len(line)
    if kind == 0:
        return
    if kind == 1:
        for i in range(bpp, n):
            line[i] = (line[i] + line[i - bpp]) & 255
    elif kind == 2:
        for i in range(n):
            line[i] = (line[i] + previous[i]) & 255
    elif kind == 3:
        for i in range(n):
            left = line[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
    elif kind == 4:
        for i in range(n):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line[i] = (line[i] + pred) & 255
    else:
        raise ValueError(f"bad PNG filter {kind}")
