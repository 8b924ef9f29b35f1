#!/usr/bin/python3
"""The web build's figures in Debian's headless chromium, on loopback, with
the browser's sound in a PulseAudio null sink recorded in real time (run it
under scripts/with_pulse_null_sink.sh; bench/web/run.sh does):

- click -> first sound sample of the game's key, against a WebAudio
  oscillator the page starts on the same click (the browser's own floor);
- first frame after navigation (the first contentful paint);
- the page's files gzipped;
- CPU of all the browser's processes while the page rests.

usage: web_bench.py SITE_DIR [CLICKS]
"""
import gzip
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
# The browser's floor: a WebAudio oscillator the page starts on the same
# click as the game's key, on the left side only. The game's notes are
# centred (both sides alike, to the bit), so the right side holds the game
# alone and left minus right the oscillator alone.
OSCILLATOR = """
(function () {
  var context = null;
  window.addEventListener("pointerdown", function (event) {
    if (!context) context = new AudioContext({ latencyHint: "interactive" });
    if (context.state !== "running") context.resume();
    if (!context) context = new AudioContext({ latencyHint: "interactive" });
    if (context.state !== "running") context.resume();
    var tone = context.createOscillator(), side = context.createStereoPanner(), level = context.createGain();
    tone.frequency.value = 1000;
    side.pan.value = -1;
    level.gain.value = 0.5;
    tone.connect(level).connect(side).connect(context.destination);
    tone.start();
    tone.stop(context.currentTime + 0.05);
  }, true);
})();
"""
THRESHOLD = 400  # of 32767: well above the null sink's silence, below a note's attack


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

    work = tempfile.mkdtemp(prefix="melkey-web-bench-")
    server, address = bt.serve(site)
    browser, page = bt.start_browser(work)
    recorder = None
    try:
        page.call("Page.enable")
        page.call("Emulation.setDeviceMetricsOverride", width=bt.DESIGN_W, height=bt.DESIGN_H,
                  deviceScaleFactor=1, mobile=False)
        page.call("Emulation.setTouchEmulationEnabled", enabled=False)
        page.call("Page.addScriptToEvaluateOnNewDocument", source=OSCILLATOR)
        # First frame: the first contentful paint of a fresh load (the service
        # worker not yet installed), then of loads from its copy.
        firsts = []
        for _ in range(5):
            page.call("Page.navigate", url=address)
            page.wait_for("performance.getEntriesByName('first-contentful-paint').length > 0", 30, "a first paint")
            firsts.append(page.evaluate("performance.getEntriesByName('first-contentful-paint')[0].startTime"))
            page.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 30, "the game's start")
            time.sleep(1.0)
        print("first frame after navigation (ms): " + ", ".join(f"{v:.0f}" for v in firsts) +
              f"; median {statistics.median(firsts):.0f} (first load {firsts[0]:.0f})")

        # At rest on the main menu.
        time.sleep(5)
        before, t0 = browser_cpu_seconds(browser.pid), time.monotonic()
        time.sleep(20)
        after, t1 = browser_cpu_seconds(browser.pid), time.monotonic()
        print(f"CPU at rest on the main menu, all browser processes: {100 * (after - before) / (t1 - t0):.2f} % of a core")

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
        times = []
        for _ in range(clicks):
            times.append(time.monotonic() - started)
            mouse_click(page, bt.KEY_X["sol"], bt.KEY_Y)
            time.sleep(2.5)
        recorder.terminate()
        recorder.wait()
        import array

        with open(sound_file, "rb") as f:
            raw = f.read()
        samples = array.array("h", raw[: len(raw) // 4 * 4])
        game, peer, extra = [], [], []
        for t in times:
            # From a little before the click's time on the recording's clock,
            # which is known to a few milliseconds only.
            start = int((t - 0.1) * RATE)
            g = onset(samples, start, start + RATE, "game")
            o = onset(samples, start, start + RATE, "peer")
            if g is None or o is None:
                print(f"click at {t:.2f} s: {'no game sound' if g is None else ''} {'no oscillator' if o is None else ''}")
                continue
            game.append((g - start) / RATE * 1000 - 100)
            peer.append((o - start) / RATE * 1000 - 100)
            extra.append((g - o) * 1000 / RATE)
        if extra:
            print(f"click -> sound, {len(extra)} clicks: the game's key after the WebAudio oscillator of the same "
                  f"click: median {statistics.median(extra):.1f} ms (min {min(extra):.1f}, max {max(extra):.1f}); "
                  f"from the click on the recording's rough clock: game median {statistics.median(game):.0f} ms, "
                  f"oscillator median {statistics.median(peer):.0f} ms")
    finally:
        if recorder and recorder.poll() is None:
            recorder.terminate()
        browser.terminate()
        browser.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


def mouse_click(page, x, y):
    """A mouse press and release at design coordinates."""
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=x, y=bt.DESIGN_H - y, button="left", clickCount=1)


if __name__ == "__main__":
    main()
