#!/usr/bin/python3
"""Renders the piano notes and the button click into assets/sounds/.

Each note: a one-note Standard MIDI File -> fluidsynth with Debian's
FluidR3 GM soundfont (program 0, acoustic grand) -> leading silence cut so the
hammer strikes within a millisecond of the file start (a child taps and must
hear the note at once) -> 1.8 s with a half-sine fade-out -> mono, peak at
NOTE_PEAK_DB (-6 dBFS) -> MP3 with lame. The click is synthesised by sox.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "assets", "sounds")
SF2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100
# Peak level of a note: a demonstration starts a note while the one before
# still rings, and a child may press keys faster still, so the notes leave
# headroom for the mixer's sum instead of clipping at once.
NOTE_PEAK_DB = -6

# file name (without .mp3) -> MIDI note. The black-key names are the ones the
# game loads.
NOTES = [
    ("do", 60), ("re", 62), ("mi", 64), ("fa", 65), ("sol", 67), ("la", 69),
    ("si", 71), ("do2", 72),
    ("43_WAV_C_Sharp", 61), ("41_WAV_D_Sharp", 63), ("38_WAV_F_Sharp", 66),
    ("36_WAV_G_Sharp", 68), ("47_WAV_A_Sharp", 70),
]

VELOCITY = 100
HOLD_S = 1.6        # key held this long; the fade covers the release
LENGTH_S = 1.8      # long enough to ring, short enough for fast tunes
FADE_S = 0.6
PRE_ROLL_S = 0.001  # keep 1 ms before the onset so the attack is not clipped
ONSET_DB = -40.0    # below the peak; the soundfont's noise floor is far lower
BITRATE = 112       # kbit/s mono: transparent enough for a tablet speaker


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def one_note_midi(note):
    """Format-0 SMF: 480 ticks per quarter at 120 bpm, so 960 ticks a second."""
    tps = 960
    ev = b""
    ev += vlq(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big")  # 120 bpm
    ev += vlq(0) + bytes([0xC0, 0])                                  # grand piano
    ev += vlq(0) + bytes([0xB0, 91, 0]) + vlq(0) + bytes([0xB0, 93, 0])  # dry
    ev += vlq(0) + bytes([0x90, note, VELOCITY])
    ev += vlq(int(HOLD_S * tps)) + bytes([0x80, note, 0])
    ev += vlq(int(1.0 * tps)) + b"\xff\x2f\x00"                       # let it ring out
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
    return header + b"MTrk" + struct.pack(">I", len(ev)) + ev


def run(cmd):
    subprocess.run(cmd, check=True)


def read_mono_float(path):
    raw = subprocess.run(["sox", "-V1", path, "-t", "f32", "-c", "1", "-"],
                         check=True, capture_output=True).stdout
    import array
    a = array.array("f")
    a.frombytes(raw)
    return a


def onset_sample(samples):
    peak = max(abs(min(samples)), abs(max(samples)))
    limit = peak * 10 ** (ONSET_DB / 20)
    for i, v in enumerate(samples):
        if abs(v) >= limit:
            return i
    return 0


def make_note(tmp, name, note):
    mid = os.path.join(tmp, name + ".mid")
    raw = os.path.join(tmp, name + "_raw.wav")
    cut = os.path.join(tmp, name + ".wav")
    with open(mid, "wb") as f:
        f.write(one_note_midi(note))
    # Reverb and chorus off: they are the only parts of fluidsynth that could
    # smear the onset, and a dry note is clearer for a child.
    run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(RATE),
         "-O", "float", "-T", "wav", "-F", raw, SF2, mid])
    start = max(0, onset_sample(read_mono_float(raw)) - int(PRE_ROLL_S * RATE))
    # -R: repeatable dither, so the files do not change between runs.
    run(["sox", "-V1", "-R", raw, "-b", "16", "-c", "1", cut,
         "remix", "-", "trim", "%ds" % start, "%g" % LENGTH_S,
         "fade", "h", "0", "%g" % LENGTH_S, "%g" % FADE_S, "gain", "-n", "%g" % NOTE_PEAK_DB])
    run(["lame", "--quiet", "-m", "m", "-b", str(BITRATE), "--cbr", "-q", "2",
         cut, os.path.join(OUT, name + ".mp3")])


def make_click(tmp):
    wav = os.path.join(tmp, "btnReady.wav")
    # A soft wooden "tock": a falling sine, 2 ms in, 90 ms long, well below
    # the notes' level so it never startles.
    run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", wav,
         "synth", "0.09", "sine", "1500:700", "fade", "q", "0.002", "0.09", "0.06",
         "gain", "-n", "-8"])
    run(["lame", "--quiet", "-m", "m", "-b", "96", "--cbr", "-q", "2",
         wav, os.path.join(OUT, "btnReady.mp3")])


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, note in NOTES:
            make_note(tmp, name, note)
        make_click(tmp)
    print("sounds: %d notes + btnReady.mp3" % len(NOTES))


if __name__ == "__main__":
    sys.exit(main())
