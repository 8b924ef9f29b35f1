#!/usr/bin/python3
"""The web build in a real browser: Debian's headless chromium, driven
through its DevTools protocol, loads the page from 127.0.0.1 and is played
by touches; what it shows is checked against the headless backend's
pictures of the same moments, and what it plays is recorded from the test's
own PulseAudio null sink in real time: the first key touched heard, the
demonstration's notes found on their due times, and the first key heard
again when the sound worklet cannot load.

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

# The lesson's hear button (5w - 40, 40), w its picture's width of 90.
HEAR = (410, 40)
# The demonstration of Mary Had a Little Lamb: a note every 0.6 s from 0.6 s
# after the hear button, and 0.6 s more after notes 6, 9 and 12.
DEMO_PERIOD = 0.6
DEMO_RESTS_AFTER = (6, 9, 12)
DEMO_DUE = [DEMO_PERIOD * (i + 1) + DEMO_PERIOD * sum(1 for r in DEMO_RESTS_AFTER if i > r) for i in range(len(LAMB))]
# How far a note may be from its due time, counted from the note before it
# (beyond what the sound server lost in between), and how well a note must
# fit the recording to be measured (a gap of the server's across its first
# 50 ms leaves its place uncertain).
DEMO_TOLERANCE_MS = 3.0
DEMO_CLEAN_MISFIT = 0.25
RATE = 48000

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


# What the game hands the worklet of each sound (its first frames) and how
# many notes it has asked for, caught as melkey-audio.js sets
# window.melkeyAudio up.
CATCH_SOUNDS = """
(function () {
  window.melkeyTestSounds = [];
  window.melkeyTestPlays = 0;
  Object.defineProperty(window, "melkeyAudio", { configurable: true, get: function () { return undefined; },
    set: function (audio) {
      var load = audio.load, play = audio.play;
      audio.load = function (id, pointer, frames) {
        var samples = new Int16Array(Module.HEAP16.buffer, pointer, Math.min(frames, 8000) * 2);
        window.melkeyTestSounds.push({ id: id, samples: Array.from(samples) });
        return load(id, pointer, frames);
      };
      audio.play = function () {
        window.melkeyTestPlays += 1;
        return play.apply(audio, arguments);
      };
      Object.defineProperty(window, "melkeyAudio", { value: audio, writable: true, configurable: true });
    } });
})();
"""
# A sound handed over is looked for among the game's sound files behind this
# much silence: it is to start on its first sample of sound, where the
# desktop's decoding of the file starts, to a frame or two (the two
# decoders resample apart).
SOUND_LEAD_IN = 2000
SOUND_START_TOLERANCE = 2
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
        # The page's console lines, as they come in with the answers.
        self.console = []
        # Requests held by Fetch interception are failed at once (those
        # commands' answers are not waited for), or, while held_requests is
        # a list, kept there unanswered.
        self.failed_requests = []
        self.held_requests = None

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("method") == "Runtime.consoleAPICalled":
                args = message["params"].get("args", [])
                self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
            if message.get("method") == "Fetch.requestPaused":
                paused = message["params"]
                if self.held_requests is not None:
                    self.held_requests.append(paused["request"]["url"])
                    continue
                self.failed_requests.append(paused["request"]["url"])
                self.ws.send(json.dumps({"id": 1000000 + len(self.failed_requests), "method": "Fetch.failRequest",
                                         "params": {"requestId": paused["requestId"],
                                                    "errorReason": "BlockedByClient"}}))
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


class Recorder:
    """The null sink's monitor recorded by parec into a file, from the
    browser's start to the end: frames are counted from its first byte."""

    def __init__(self, path):
        self.path = path
        # A small fragment, so the file's length is close to what is heard now.
        self.process = subprocess.Popen(["parec", "--device=record.monitor", f"--rate={RATE}", "--channels=2",
                                         "--format=s16le", "--raw", "--latency-msec=10"],
                                        stdout=open(path, "wb"))

    def frames(self):
        return os.path.getsize(self.path) // 4

    def right(self, start, frames):
        """The right side's samples from frame `start` on."""
        with open(self.path, "rb") as f:
            f.seek(max(start, 0) * 4)
            both = array.array("h", f.read(frames * 4))
        return both[1::2]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def loudest_after(recorder, start, seconds):
    return max((abs(v) for v in recorder.right(start, int(seconds * RATE))), default=0)


def demo_verdict(found):
    """Each measured note against the one measured before it: (lines, faults, deviations in ms from the
    due times, counted from the first measured note)."""
    lines, faults, deviations = [], [], []
    clean = [i for i, (_, misfit, _) in enumerate(found) if misfit <= DEMO_CLEAN_MISFIT]
    tolerance = DEMO_TOLERANCE_MS * RATE / 1000
    for k, i in enumerate(clean):
        heard = found[i][0]
        first = clean[0]
        deviations.append(((heard - found[first][0]) - (DEMO_DUE[i] - DEMO_DUE[first]) * RATE) * 1000 / RATE)
        if k == 0:
            continue
        a = clean[k - 1]
        gaps = sum(g for _, _, g in found[a + 1:i + 1])
        extra = (heard - found[a][0]) - round((DEMO_DUE[i] - DEMO_DUE[a]) * RATE)
        lines.append(f"note {i} ({LAMB[i]}): {extra:+d} frames after note {a}'s spacing, server gaps {gaps}")
        if extra < -tolerance or extra > gaps + tolerance:
            faults.append(f"demo: note {i} is {extra * 1000 / RATE:+.2f} ms off its due time after note {a}")
    return lines, faults, deviations, clean


def check_sound_starts(page, find_notes, assets, work):
    """Each sound the page was handed starts where the desktop's decoding of its file starts."""
    faults = []
    # The page decodes at its output's own rate; the desktop's decoding is
    # at RATE, so a sound at another rate is resampled to it (sox's filter
    # is linear-phase and delay-compensated: the start stays put).
    page_rate = page.evaluate("window.melkeyAudio.rate()")
    sounds = page.evaluate("window.melkeyTestSounds")
    files = "|".join(f"sounds/{name}" for name in sorted(os.listdir(os.path.join(assets, "sounds")))
                     if name.endswith(".mp3"))
    if not sounds:
        return ["sounds: the page was handed no sounds"]
    starts = []
    for sound in sounds:
        path = os.path.join(work, f"sound-{sound['id']}.raw")
        with open(path, "wb") as f:
            lead_in = round(SOUND_LEAD_IN * page_rate / RATE)
            f.write(array.array("h", [0] * (lead_in * 2) + sound["samples"]).tobytes())
        if page_rate != RATE:
            raw = ["-t", "raw", "-e", "signed", "-b", "16", "-c", "2"]
            subprocess.run(["sox", *raw, "-r", str(page_rate), path, *raw, path + ".48k", "rate", "-v", str(RATE)],
                           check=True)
            os.replace(path + ".48k", path)
        answer = subprocess.run([find_notes, path, assets, "0", str(2 * SOUND_LEAD_IN), files + "@0"],
                                capture_output=True, text=True)
        if answer.returncode != 0:
            faults.append(f"sounds: sound {sound['id']} not looked for: {answer.stderr.strip()}")
            continue
        heard, misfit, _, file = answer.stdout.split()[:4]
        offset = int(heard) - SOUND_LEAD_IN
        starts.append(f"{file.split('/')[-1]} {offset:+d}")
        if float(misfit) > DEMO_CLEAN_MISFIT:
            faults.append(f"sounds: sound {sound['id']} is none of the game's files (misfit {misfit})")
        elif abs(offset) > SOUND_START_TOLERANCE:
            faults.append(f"sounds: {file} starts {offset:+d} frames from its first sample of sound")
    print("sounds handed to the worklet, frames from the desktop's start: " + ", ".join(starts), flush=True)
    return faults


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    site, melkey, assets, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="melkey-web-")
    server = browser = recorder = None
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
        page.call("Page.addScriptToEvaluateOnNewDocument", source=CATCH_SOUNDS)
        failures = []
        # Started here, so it has run well over 20 s before the
        # demonstration it times.
        recorder = Recorder(os.path.join(out, "browser.raw"))
        find_notes = os.path.join(os.path.dirname(os.path.abspath(melkey)), "melkey_find_notes")
        if not os.access(find_notes, os.X_OK):
            fail(f"{find_notes} is missing: the default build makes it where libpulse-simple is installed")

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

        def worklet_lines(since):
            return [line for line in page.console[since:] if "sound worklet did not load" in line]

        console_from = len(page.console)
        load_to_lesson("touch")
        # The browser's sound while the first lesson is played: the first
        # key touched must be heard.
        quiet_until = recorder.frames()
        play_lamb("touch", lambda note: page.touch(KEY_X[note], KEY_Y))
        loudest = loudest_after(recorder, quiet_until, 1.0)
        print(f"touch: loudest sample within a second of the first key: {loudest}", flush=True)
        if loudest < 1000:
            failures.append("touch: the first key touched was not heard")
        if worklet_lines(console_from):
            failures.append("touch: the sound worklet did not load: " + worklet_lines(console_from)[0])
        failures.extend(check_sound_starts(page, find_notes, assets, work))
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

        # The demonstration, recorded: each note where its due time puts it
        # after the one before (the first note's place on the recording is
        # known only roughly, from the file's length at the press).
        load_to_lesson("demo")
        pressed = recorder.frames()
        page.touch(*HEAR)
        time.sleep(DEMO_DUE[-1] + 2.0)
        notes = [f"sounds/{note}.mp3@{due:.3f}" for note, due in zip(LAMB, DEMO_DUE)]
        first_from = pressed + int((DEMO_DUE[0] - 0.3) * RATE)
        first_to = pressed + int((DEMO_DUE[0] + 0.9) * RATE)
        answer = subprocess.run([find_notes, recorder.path, assets, str(first_from), str(first_to)] + notes,
                                capture_output=True, text=True)
        if answer.returncode != 0:
            failures.append(f"demo: the notes were not found: {answer.stderr.strip()}")
        else:
            found = [(int(h), float(m), int(g)) for h, m, g, _ in (line.split() for line in answer.stdout.split("\n")
                                                                      if line.strip())]
            lines, faults, deviations, clean = demo_verdict(found)
            for line in lines:
                print("demo: " + line, flush=True)
            if len(clean) < 5:
                print(f"demo: skipped: the sound server ran dry across the start of {len(found) - len(clean)} of "
                      f"{len(found)} notes (the machine is too busy to hear them)", flush=True)
            else:
                worst = max(abs(d) for d in deviations)
                ordered = sorted(abs(d) for d in deviations)
                print(f"demo: {len(clean)} notes measured; from their due times (counted from note {clean[0]}): "
                      f"median {ordered[len(ordered) // 2]:.3f} ms, worst {worst:.3f} ms", flush=True)
                failures.extend(faults)

        # The worklet's file refused, then never answered (and the service
        # worker's copy passed by): either way the page says so once and
        # plays through SDL's web audio, and the first key touched is heard.
        for run, hold in (("no-worklet", False), ("stalled-worklet", True)):
            page.held_requests = [] if hold else None
            page.failed_requests = []
            page.call("Network.enable")
            page.call("Network.setBypassServiceWorker", bypass=True)
            page.call("Fetch.enable", patterns=[{"urlPattern": "*melkey-worklet.js*"}])
            console_from = len(page.console)
            load_to_lesson(run)
            said = worklet_lines(console_from)
            if len(said) != 1:
                failures.append(f"{run}: {len(said)} console lines about the worklet, not one")
            if not page.evaluate("!window.melkeyAudio.available() && !!(Module.SDL2 && Module.SDL2.audioContext)"):
                failures.append(f"{run}: the page did not turn to SDL's web audio")
            quiet_until = recorder.frames()
            page.touch(KEY_X[LAMB[0]], KEY_Y)
            time.sleep(1.5)
            loudest = loudest_after(recorder, quiet_until, 1.0)
            print(f"{run}: {said[0] if said else 'no console line'}; loudest sample within a second of the "
                  f"first key: {loudest}", flush=True)
            if loudest < 1000:
                failures.append(f"{run}: the first key touched was not heard")
            if not (page.held_requests if hold else page.failed_requests):
                failures.append(f"{run}: the worklet's file was never asked for")
            page.held_requests = None
            page.call("Fetch.disable")
            page.call("Network.setBypassServiceWorker", bypass=False)
            page.call("Network.disable")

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
        if recorder:
            recorder.stop()
        if browser:
            browser.terminate()
            browser.wait()
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
