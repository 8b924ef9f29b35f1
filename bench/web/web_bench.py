#!/usr/bin/python3
"""The web build's figures in Debian's headless chromium, on loopback, with
the browser's sound in a PulseAudio null sink recorded in real time (run it
under scripts/with_pulse_null_sink.sh; bench/web/run.sh does):

- click or key -> first sound sample of the game's note, against a WebAudio
  oscillator the page starts on the same event (the browser's own floor),
  with the stages between (the event, the game's play call, the note's
  first block on the audio clock);
- first frame after navigation (the first contentful paint);
- the page's files gzipped;
- CPU of all the browser's processes while the page rests, beside the same
  browser's floor: an empty page, a page with only a canvas, and a page
  whose AudioContext runs with nothing to play.

usage: web_bench.py SITE_DIR [CLICKS]
"""
import array
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import browser_test as bt  # noqa: E402

RATE = 48000
# The browser's floor: a WebAudio oscillator the page starts on the event
# the game's note answers (a click's release, as keys act on release; a
# computer key's press), on the left side only, in a context of its own that
# runs from the first click on. The game's notes are centred (both sides
# alike, to the bit), so the right side holds the game alone and left minus
# right the oscillator alone. The same script stamps the stages: the events,
# the game's play calls with its context's state, and the first block of
# each note from the worklet, each block's time put on the page's clock.
PROBE = """
(function () {
  var stamps = window.melkeyBenchStamps = [];
  var context = null;
  function stamp(kind, extra) {
    var entry = extra || {};
    entry.kind = kind;
    entry.at = performance.now();
    stamps.push(entry);
  }
  // The page's clock time at which a context's time `seconds` is heard.
  function heardAt(c, seconds) {
    var s = c.getOutputTimestamp();
    return s.performanceTime + (seconds - s.contextTime) * 1000;
  }
  function tone(event) {
    // The game's page only: the floor's pages measure the browser alone.
    if (typeof Module === "undefined") return;
    stamp(event.type, { eventAt: event.timeStamp });
    if (event.type === "keydown" && event.repeat) return;
    if (!context) context = new AudioContext({ latencyHint: "interactive" });
    if (context.state !== "running") context.resume();
    var osc = context.createOscillator(), side = context.createStereoPanner(), level = context.createGain();
    osc.frequency.value = 1000;
    side.pan.value = -1;
    level.gain.value = 0.5;
    osc.connect(level).connect(side).connect(context.destination);
    var start = context.currentTime;
    osc.start();
    osc.stop(start + 0.05);
    stamp("oscillator", { heardAt: heardAt(context, start) });
  }
  window.addEventListener("pointerup", tone, true);
  window.addEventListener("keydown", tone, true);
  window.addEventListener("pointerdown", function (event) { stamp("pointerdown", { eventAt: event.timeStamp }); }, true);
  var Worklet = window.AudioWorkletNode;
  if (Worklet) {
    window.AudioWorkletNode = function (c, name, options) {
      var node = new Worklet(c, name, options);
      node.port.addEventListener("message", function (event) {
        if (event.data.kind === "started") {
          stamp("started", { heardAt: heardAt(c, event.data.frame / c.sampleRate) });
        }
      });
      return node;
    };
  }
  var audio;
  Object.defineProperty(window, "melkeyAudio", { configurable: true, get: function () { return audio; },
    set: function (value) {
      var play = value.play;
      value.play = function () {
        var c = value.context();
        stamp("play", { state: c ? c.state : "none" });
        return play.apply(value, arguments);
      };
      audio = value;
    } });
})();
"""
THRESHOLD = 400  # of 32767: well above the null sink's silence, below a note's attack
# Rest: how long the page settles after it is shown (the browser's own
# work after a load: caches, the service worker), then the windows measured.
SETTLE_SECONDS = 15
REST_WINDOWS = 3
REST_WINDOW_SECONDS = 8
# Apart by more than the sound's sleep after its last note (3 s after a
# note of 1.8 s), so each click meets the game's sound asleep.
AFTER_REST_GAP = 7.0
FLOOR_PAGES = [
    ("an empty page", "about:blank", False),
    ("a page with only a canvas", "data:text/html,<canvas width=960 height=640></canvas>", False),
    ("a canvas and a running AudioContext with nothing to play",
     "data:text/html,<canvas width=960 height=640></canvas><script>var c = new AudioContext("
     "{latencyHint: 'interactive'}); addEventListener('pointerup', function () { c.resume(); });</script>", True),
]


def onset(samples, start, end, side):
    """First frame in [start, end) of the chosen side ("game": the right;
    "peer": left minus right) louder than the threshold and than three times
    its loudest in the 20 ms before `start` (a note still ringing)."""

    def value(frame):
        left, right = samples[2 * frame], samples[2 * frame + 1]
        return abs(right) if side == "game" else abs(left - right)

    frames = len(samples) // 2
    before = max((value(f) for f in range(max(0, start - RATE // 50), min(start, frames))), default=0)
    threshold = max(THRESHOLD, 3 * before)
    for frame in range(max(0, start), min(end, frames)):
        if value(frame) > threshold:
            return frame
    return None


def browser_cpu_seconds(root_pid):
    """utime + stime of a process and all its descendants, in seconds."""
    tick = os.sysconf("SC_CLK_TCK")
    children = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append((int(pid), int(fields[11]) + int(fields[12])))
            except OSError:
                pass
    total, todo = 0, [root_pid]
    with open(f"/proc/{root_pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    while todo:
        for pid, ticks in children.get(todo.pop(), []):
            total += ticks
            todo.append(pid)
    return total / tick


def rest_share(browser, label):
    """The median share of a core, over REST_WINDOWS windows after settling."""
    time.sleep(SETTLE_SECONDS)
    shares = []
    for _ in range(REST_WINDOWS):
        before, t0 = browser_cpu_seconds(browser.pid), time.monotonic()
        time.sleep(REST_WINDOW_SECONDS)
        after, t1 = browser_cpu_seconds(browser.pid), time.monotonic()
        shares.append(100 * (after - before) / (t1 - t0))
    print(f"at rest, {label}: median {statistics.median(shares):.2f} % of a core "
          f"({', '.join(f'{s:.2f}' for s in shares)}; {REST_WINDOW_SECONDS} s each)", flush=True)
    return statistics.median(shares)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    site = sys.argv[1]
    clicks = int(sys.argv[2]) if len(sys.argv) == 3 else 15
    sizes = {}
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            sizes[name] = len(gzip.compress(f.read(), 9))
    print(f"gzipped: {sum(sizes.values()) / 1e6:.2f} MB in all; " +
          ", ".join(f"{n} {s / 1e6:.2f} MB" for n, s in sizes.items() if s > 100000))
    print(f"load average at the start: {' '.join(open('/proc/loadavg').read().split()[:3])}", flush=True)

    work = tempfile.mkdtemp(prefix="melkey-web-bench-")
    server, address = bt.serve(site)
    browser, page = bt.start_browser(work)
    recorder = None
    try:
        page.call("Page.enable")
        page.call("Emulation.setDeviceMetricsOverride", width=bt.DESIGN_W, height=bt.DESIGN_H,
                  deviceScaleFactor=1, mobile=False)
        page.call("Emulation.setTouchEmulationEnabled", enabled=False)
        page.call("Page.addScriptToEvaluateOnNewDocument", source=PROBE)
        # First frame: the first contentful paint of a fresh load (the service
        # worker not yet installed), then of loads from its copy.
        firsts = []
        for _ in range(5):
            load_game(page, address)
            firsts.append(page.evaluate("performance.getEntriesByName('first-contentful-paint')[0].startTime"))
            time.sleep(1.0)
        print("first frame after navigation (ms): " + ", ".join(f"{v:.0f}" for v in firsts) +
              f"; median {statistics.median(firsts):.0f} (first load {firsts[0]:.0f})", flush=True)

        # At rest: the browser's floor, then the game's main menu (from the
        # service worker's copy), each page measured alike in the same run.
        floors = {}
        for label, url, click in FLOOR_PAGES:
            page.call("Page.navigate", url=url)
            time.sleep(1.0)
            if click:
                mouse_click(page, 10, 10)
            floors[label] = rest_share(browser, label)
        load_game(page, address)
        menu = rest_share(browser, "the game's main menu")
        print(f"  the game's main menu above the page with only a canvas: "
              f"{menu - floors[FLOOR_PAGES[1][0]]:+.2f} % of a core", flush=True)

        # Into the free piano (the lesson's piano button) to click a key.
        sound_file = os.path.join(work, "sound.raw")
        recorder = subprocess.Popen(["parec", "--device=record.monitor", f"--rate={RATE}", "--channels=2",
                                     "--format=s16le", "--latency-msec=5", "--raw"], stdout=open(sound_file, "wb"))
        # The recording's clock: its first bytes, less what they hold, mark
        # its frame 0 (parec takes most of a second to begin).
        while os.path.getsize(sound_file) == 0:
            time.sleep(0.001)
        started = time.monotonic() - os.path.getsize(sound_file) / 4 / RATE
        for x, y in [(400, 190), (790, 430), (660, 40)]:
            mouse_click(page, x, y)
            time.sleep(1.6)
        # A reference stream starts 20 s before what it times.
        time.sleep(max(0.0, 20 - (time.monotonic() - started)))
        series = [("clicks, the sound awake", "click", clicks, 2.5),
                  ("computer key G, the sound awake", "key", clicks, 2.5),
                  ("clicks after rest, the sound asleep", "click", max(3, clicks // 2), AFTER_REST_GAP)]
        events = []
        for name, kind, count, gap in series:
            time.sleep(gap)
            for _ in range(count):
                page.evaluate("window.melkeyBenchStamps.length = 0")
                if kind == "click":
                    at = mouse_click(page, bt.KEY_X["sol"], bt.KEY_Y) - started
                else:
                    at = key_press(page) - started
                time.sleep(gap)
                events.append((name, at, json.loads(page.evaluate("JSON.stringify(window.melkeyBenchStamps)"))))
        # Blocks the game's sound came too late for, all the while it ran.
        stats = page.evaluate("(function (c) { var s = c && c.playbackStats; return s ? [s.underrunEvents, "
                              "s.underrunDuration, s.totalDuration] : null; })(melkeyAudio.context())")
        if stats:
            print(f"the game's sound: {stats[0]} underruns ({stats[1] * 1000:.1f} ms) in {stats[2]:.1f} s played; "
                  f"base latency {page.evaluate('melkeyAudio.context().baseLatency') * 1000:.1f} ms", flush=True)
        recorder.terminate()
        recorder.wait()
        with open(sound_file, "rb") as f:
            raw = f.read()
        samples = array.array("h", raw[: len(raw) // 4 * 4])
        for name, _, _, _ in series:
            report(name, [(at, stamps) for n, at, stamps in events if n == name], samples)
    finally:
        if recorder and recorder.poll() is None:
            recorder.terminate()
        browser.terminate()
        browser.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


def report(name, events, samples):
    """The recording's onsets and the page's stamps of one series."""
    extra, game, peer, to_page, to_play, to_heard, asleep = [], [], [], [], [], [], 0
    for at, stamps in events:
        # From a little before the event's time on the recording's clock,
        # which is known to a few milliseconds only.
        start = int((at - 0.1) * RATE)
        g = onset(samples, start, start + RATE, "game")
        o = onset(samples, start, start + RATE, "peer")
        if g is None or o is None:
            print(f"{name}, event at {at:.2f} s: {'no game sound' if g is None else ''} "
                  f"{'no oscillator' if o is None else ''}")
            continue
        game.append((g - start) / RATE * 1000 - 100)
        peer.append((o - start) / RATE * 1000 - 100)
        extra.append((g - o) * 1000 / RATE)
        kinds = {s["kind"]: s for s in reversed(stamps)}
        event = kinds.get("pointerup") or kinds.get("keydown")
        if event and "play" in kinds:
            to_page.append(event["at"] - event["eventAt"])
            to_play.append(kinds["play"]["at"] - event["at"])
            asleep += kinds["play"]["state"] != "running"
        if "started" in kinds and "oscillator" in kinds:
            to_heard.append(kinds["started"]["heardAt"] - kinds["oscillator"]["heardAt"])
    if not extra:
        return
    print(f"{name}, {len(extra)} events: the game's note after the oscillator of the same event: median "
          f"{statistics.median(extra):.1f} ms (min {min(extra):.1f}, max {max(extra):.1f}); from the event's "
          f"dispatch on the recording's rough clock: game median {statistics.median(game):.0f} ms, oscillator "
          f"median {statistics.median(peer):.0f} ms", flush=True)
    if to_play:
        print(f"  stages: the event's time stamp -> the page's listener median {statistics.median(to_page):.1f} ms "
              f"(max {max(to_page):.1f}); the listener -> the game's play call median "
              f"{statistics.median(to_play):.1f} ms (max {max(to_play):.1f}); the game's sound asleep at the play "
              f"call in {asleep} of {len(to_play)}")
    if to_heard:
        print(f"  the audio clocks' own account: the note's first block heard after the oscillator's by median "
              f"{statistics.median(to_heard):.1f} ms (min {min(to_heard):.1f}, max {max(to_heard):.1f})", flush=True)


def load_game(page, address):
    page.call("Page.navigate", url=address)
    page.wait_for("performance.getEntriesByName('first-contentful-paint').length > 0", 30, "a first paint")
    page.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 30, "the game's start")


def mouse_click(page, x, y):
    """A mouse press and release at design coordinates; the monotonic time
    the release was sent (keys act on release)."""
    page.call("Input.dispatchMouseEvent", type="mousePressed", x=x, y=bt.DESIGN_H - y, button="left", clickCount=1)
    sent = time.monotonic()
    page.call("Input.dispatchMouseEvent", type="mouseReleased", x=x, y=bt.DESIGN_H - y, button="left", clickCount=1)
    return sent


def key_press(page):
    """The computer key of sol pressed and released; the monotonic time the
    press was sent (a computer key sounds as it goes down)."""
    code, text, virtual = bt.KEY_CODE["sol"]
    sent = time.monotonic()
    page.call("Input.dispatchKeyEvent", type="rawKeyDown", code=code, key=text, windowsVirtualKeyCode=virtual,
              nativeVirtualKeyCode=virtual)
    time.sleep(0.08)
    page.call("Input.dispatchKeyEvent", type="keyUp", code=code, key=text, windowsVirtualKeyCode=virtual,
              nativeVirtualKeyCode=virtual)
    return sent


if __name__ == "__main__":
    main()
