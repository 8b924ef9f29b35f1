#!/usr/bin/python3
"""The web build in a real browser: Debian's headless chromium, driven
through its DevTools protocol, loads the page from 127.0.0.1 and is played
by touches; what it shows is checked against the headless backend's
pictures of the same moments.

usage: browser_test.py SITE_DIR MELKEY_BINARY ASSET_DIR OUT_DIR
"""
import array
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

import websocket

DESIGN_W, DESIGN_H = 960, 640
# Mean difference per colour channel (0..255) a browser picture may have
# from the headless one: scaling and text rasterising differ a little.
MEAN_TOLERANCE = 4.0
# The share of pixels that may differ by more than 48 in some channel.
FAR_SHARE_TOLERANCE = 0.02

# The moments compared: what is done before each, from the main menu on.
# Touches at design coordinates (origin lower left), as the tour plays them.
STEPS = [
    ("main-menu", None, 0.5),
    ("song-list", (400, 190), 1.6),  # the menu's play button
    ("lesson", (790, 430), 1.6),  # Mary Had a Little Lamb
]


# Mary Had a Little Lamb, the whole tune, one note every half second; each
# note as a finger on the screen's key, the computer key at its place
# (A S D F G H J K are do .. do'), and a MIDI keyboard's note.
LAMB = "mi re do re mi mi mi re re re mi sol sol mi re do re mi mi mi mi re re mi re do".split()
KEY_X = {"do": 87, "re": 197, "mi": 307, "fa": 417, "sol": 527}
KEY_Y = 130
KEY_CODE = {"do": ("KeyA", "a", 65), "re": ("KeyS", "s", 83), "mi": ("KeyD", "d", 68), "sol": ("KeyG", "g", 71)}
MIDI_NOTE = {"do": 60, "re": 62, "mi": 64, "fa": 65, "sol": 67}
NOTE_SPACING = 0.5
# From the last note to the song-finished screen, with its fade.
FINISH_WAIT = 4.0

# A stand-in for a MIDI keyboard, put into the page before it loads: one
# input whose messages the test sends with window.melkeyTestMidi([...]).
# It counts the requests, so the test sees that nothing asks before use.
FAKE_MIDI = """
(function () {
  var input = { type: "input", state: "connected", onmidimessage: null };
  window.melkeyTestMidiAsked = 0;
  window.melkeyTestMidi = function (bytes) {
    if (input.onmidimessage) input.onmidimessage({ data: new Uint8Array(bytes) });
    return !!input.onmidimessage;
  };
  navigator.requestMIDIAccess = function () {
    window.melkeyTestMidiAsked += 1;
    return Promise.resolve({ inputs: new Map([["stand-in", input]]), outputs: new Map(), onstatechange: null });
  };
})();
"""


# Watches the page's sound from inside it, put in before it loads: how many
# notes the game has asked for, and where each sound handed to the worklet
# first rises above 1/80 of full scale (a note starts on its first sample of
# sound, so within a few milliseconds of its start).
SOUND_WATCH = """
(function () {
  window.melkeyTestPlays = 0;
  window.melkeyTestSounds = [];
  var audio;
  Object.defineProperty(window, "melkeyAudio", { configurable: true, get: function () { return audio; },
    set: function (value) {
      var play = value.play, load = value.load;
      value.play = function () {
        window.melkeyTestPlays += 1;
        return play.apply(value, arguments);
      };
      value.load = function (id, pointer, frames) {
        var samples = new Int16Array(Module.HEAP16.buffer, pointer, frames * 2), first = -1;
        for (var i = 0; i < samples.length; i++) {
          if (Math.abs(samples[i]) > 32768 / 80) {
            first = i >> 1;
            break;
          }
        }
        window.melkeyTestSounds.push({ id: id, frames: frames, first: first, rate: value.rate() });
        return load.apply(value, arguments);
      };
      audio = value;
    } });
})();
"""
# How far into a sound its first sample of sound may lie: an MP3 decoder's
# leftover delay is 25 ms or more.
FIRST_SOUND_WITHIN_SECONDS = 0.003
# How long the test holds a computer key down before it looks for its note.
KEY_HOLD_SECONDS = 0.5


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def read_png(data):
    """The pixels of an 8-bit, non-interlaced RGB or RGBA PNG as rows of RGB."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                raise ValueError("unsupported PNG kind")
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
    channels = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        filt, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    if channels == 4:
        rows = [bytes(v for i, v in enumerate(row) if i % 4 != 3) for row in rows]
    return width, height, rows


def compare(browser_png, headless_png):
    """(mean channel difference, share of far pixels) of two same-sized pictures."""
    w1, h1, a = read_png(browser_png)
    w2, h2, b = read_png(headless_png)
    if (w1, h1) != (w2, h2):
        raise ValueError(f"sizes differ: browser {w1}x{h1}, headless {w2}x{h2}")
    total, far = 0, 0
    for ra, rb in zip(a, b):
        for x in range(0, len(ra), 3):
            d0, d1, d2 = abs(ra[x] - rb[x]), abs(ra[x + 1] - rb[x + 1]), abs(ra[x + 2] - rb[x + 2])
            total += d0 + d1 + d2
            if max(d0, d1, d2) > 48:
                far += 1
    return total / (w1 * h1 * 3), far / (w1 * h1)


class DevTools:
    """One page of the browser through the DevTools protocol."""

    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.05)
        fail(f"{what} did not happen within {seconds} s")

    def screenshot(self):
        import base64

        result = self.call("Page.captureScreenshot", format="png",
                           clip={"x": 0, "y": 0, "width": DESIGN_W, "height": DESIGN_H, "scale": 1})
        return base64.b64decode(result["data"])

    def key(self, name):
        """A computer key pressed and released, named by its place."""
        code, text, virtual = KEY_CODE[name]
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, code=code, key=text, windowsVirtualKeyCode=virtual,
                      nativeVirtualKeyCode=virtual)

    def key_event(self, name, kind):
        """A computer key, named by its place, going down ("rawKeyDown") or up ("keyUp")."""
        code, text, virtual = KEY_CODE[name]
        self.call("Input.dispatchKeyEvent", type=kind, code=code, key=text, windowsVirtualKeyCode=virtual,
                  nativeVirtualKeyCode=virtual)

    def touch(self, x, y):
        """A finger down and up at design coordinates, lifted at once."""
        point = [{"x": x, "y": DESIGN_H - y, "id": 1}]
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def check_first_samples(page, failures):
    """Every sound the game handed to the page's worklet starts on its first
    sample of sound."""
    sounds = page.evaluate("window.melkeyTestSounds")
    if not sounds:
        failures.append("no sound was handed to the page's worklet")
        return
    late = [s for s in sounds if s["first"] < 0 or s["first"] > FIRST_SOUND_WITHIN_SECONDS * s["rate"]]
    print(f"sounds handed over: {len(sounds)}; first sample of sound at frames "
          f"{sorted(set(s['first'] for s in sounds))}", flush=True)
    if late:
        failures.append(f"{len(late)} sounds start later than their first sample of sound "
                        f"(frames {[s['first'] for s in late]})")


def headless_pictures(melkey, assets, out):
    script = os.path.join(out, "steps.script")
    with open(script, "w") as f:
        for name, touch, wait in STEPS:
            if touch:
                f.write(f"tap {touch[0]} {touch[1]}\n")
            f.write(f"wait {wait}\nscreenshot {name}\n")
        for note in LAMB:
            f.write(f"tap {KEY_X[note]} {KEY_Y}\nwait {NOTE_SPACING}\n")
        f.write(f"wait {FINISH_WAIT}\nscreenshot song-finished\n")
    subprocess.run([melkey, "--headless", "--no-host", "--assets", assets, "--script", script, "--out", out],
                   check=True, stdout=subprocess.DEVNULL)


def serve(site):
    """web/serve.py on a free port of 127.0.0.1: the process and the page's address."""
    here = os.path.dirname(os.path.abspath(__file__))
    server = subprocess.Popen([sys.executable, os.path.join(here, "..", "..", "web", "serve.py"), site, "0"],
                              stdout=subprocess.PIPE, text=True)
    return server, server.stdout.readline().strip()


def start_browser(work):
    """Headless chromium with a fresh profile in `work`, and its page."""
    profile = os.path.join(work, "profile")
    os.makedirs(profile)
    chromium = shutil.which("chromium") or fail("chromium is not installed")
    browser = subprocess.Popen(
        [chromium, "--headless=new", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
         "--remote-debugging-port=0", f"--user-data-dir={profile}", f"--window-size={DESIGN_W},{DESIGN_H}",
         "--hide-scrollbars", "--disable-background-timer-throttling",
         "--disable-renderer-backgrounding", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "chromium.log"), "w"))
    port_file = os.path.join(profile, "DevToolsActivePort")
    for _ in range(300):
        if os.path.exists(port_file) and open(port_file).read().count("\n") >= 1:
            break
        time.sleep(0.1)
    else:
        fail("chromium gave no DevTools port")
    port = open(port_file).read().split("\n")[0]
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as answer:
        pages = [t for t in json.load(answer) if t["type"] == "page"]
    return browser, DevTools(pages[0]["webSocketDebuggerUrl"])


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    site, melkey, assets, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="melkey-web-")
    server = browser = None
    try:
        headless_pictures(melkey, assets, out)
        server, address = serve(site)
        browser, page = start_browser(work)
        page.call("Page.enable")
        page.call("Runtime.enable")
        page.call("Emulation.setDeviceMetricsOverride", width=DESIGN_W, height=DESIGN_H, deviceScaleFactor=1,
                  mobile=False)
        page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        page.call("Page.addScriptToEvaluateOnNewDocument", source=FAKE_MIDI)
        page.call("Page.addScriptToEvaluateOnNewDocument", source=SOUND_WATCH)
        failures = []

        def check(run, name):
            picture = page.screenshot()
            with open(os.path.join(out, f"browser-{run}-{name}.png"), "wb") as f:
                f.write(picture)
            with open(os.path.join(out, f"{name}.png"), "rb") as f:
                mean, far = compare(picture, f.read())
            verdict = "ok" if mean <= MEAN_TOLERANCE and far <= FAR_SHARE_TOLERANCE else "DIFFERS"
            print(f"{run}, {name}: mean difference {mean:.2f}, far pixels {far * 100:.2f} %: {verdict}", flush=True)
            if verdict != "ok":
                failures.append(f"{run} {name}")

        def load_to_lesson(run):
            page.call("Page.navigate", url=address)
            page.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 30, f"{run}: the game's start")
            for name, touch, wait in STEPS:
                if name == "main-menu" and page.evaluate("window.melkeyTestMidiAsked") != 0:
                    failures.append(f"{run}: Web MIDI asked for before the page was used")
                if touch:
                    page.touch(*touch)
                time.sleep(wait)
                check(run, name)

        def play_lamb(run, play_one, notes=LAMB):
            for note in notes:
                play_one(note)
                time.sleep(NOTE_SPACING)
            time.sleep(FINISH_WAIT)
            check(run, "song-finished")

        def by_midi(note):
            number = MIDI_NOTE[note]
            if not page.evaluate(f"window.melkeyTestMidi([0x90, {number}, 100])"):
                fail("the page never listened to the stand-in MIDI keyboard")
            page.evaluate(f"window.melkeyTestMidi([0x80, {number}, 0])")

        load_to_lesson("touch")
        # The browser's sound, recorded from the test's own null sink while
        # the first lesson is played: the first key touched must be heard.
        sound_file = os.path.join(out, "touch.raw")
        recorder = subprocess.Popen(["parec", "--device=record.monitor", "--rate=48000", "--channels=2",
                                     "--format=s16le", "--raw"], stdout=open(sound_file, "wb"))
        time.sleep(1.0)
        quiet_until = os.path.getsize(sound_file)
        play_lamb("touch", lambda note: page.touch(KEY_X[note], KEY_Y))
        recorder.terminate()
        recorder.wait()
        with open(sound_file, "rb") as f:
            f.seek(quiet_until // 4 * 4)
            first_note = array.array("h", f.read(48000 * 4))
        loudest = max((abs(v) for v in first_note), default=0)
        print(f"touch: loudest sample within a second of the first key: {loudest}", flush=True)
        if loudest < 1000:
            failures.append("touch: the first key touched was not heard")
        check_first_samples(page, failures)
        load_to_lesson("keys")
        # A computer key sounds as it goes down, while it is still held.
        before = page.evaluate("window.melkeyTestPlays")
        page.key_event(LAMB[0], "rawKeyDown")
        time.sleep(KEY_HOLD_SECONDS)
        held = page.evaluate("window.melkeyTestPlays") - before
        page.key_event(LAMB[0], "keyUp")
        print(f"keys: notes asked for while the first key was held: {held}", flush=True)
        if held < 1:
            failures.append("keys: a held computer key was not heard until it came up")
        time.sleep(NOTE_SPACING)
        play_lamb("keys", page.key, LAMB[1:])
        load_to_lesson("midi")
        if page.evaluate("window.melkeyTestMidiAsked") != 1:
            failures.append("midi: Web MIDI was not asked for once when the page was used")
        play_lamb("midi", by_midi)

        # The second visit with the server gone: the service worker's copy.
        page.wait_for("navigator.serviceWorker.ready.then(function (r) { return !!r.active; })", 30,
                      "the service worker's start")
        server.terminate()
        server.wait()
        server = None
        load_to_lesson("offline")
        play_lamb("offline", lambda note: page.touch(KEY_X[note], KEY_Y))

        if failures:
            fail("; ".join(failures) + f" (pictures in {out})")
        print("web: ok")
    finally:
        if browser:
            browser.terminate()
            browser.wait()
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
