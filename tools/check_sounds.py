#!/usr/bin/python3
"""Checks the rendered piano notes: pitch within 1 %, attack within 5 ms of
the start, length 1.5..2.0 s. Prints a table; exits 1 on any miss.

The MP3s are decoded with mpg123, the library SDL2_mixer plays them with, so
lame's encoder delay is removed the way the game removes it (gapless tag).
The fundamental is found in two steps, both blind to which note is expected
(an octave slip shows as a miss): the YIN difference function gives a rough
period (first lag whose normalised difference dips under a threshold), then
the FFT peak within 6 % of it gives the exact frequency. YIN alone reads
a decaying piano tone about 1-2 % sharp, because the tone is quieter one
period later; the FFT peak has no such bias.

Usage: check_sounds.py [sounds folder, default assets/sounds]
"""
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SOUNDS = os.path.join(HERE, "..", "assets", "sounds")
RATE = 44100

NOTES = [
    ("do", 60), ("43_WAV_C_Sharp", 61), ("re", 62), ("41_WAV_D_Sharp", 63),
    ("mi", 64), ("fa", 65), ("38_WAV_F_Sharp", 66), ("sol", 67),
    ("36_WAV_G_Sharp", 68), ("la", 69), ("47_WAV_A_Sharp", 70), ("si", 71),
    ("do2", 72),
]

PITCH_TOL = 0.01
ONSET_MAX_MS = 5.0
LEN_RANGE_S = (1.5, 2.0)


def decode(path):
    raw = subprocess.run(["mpg123", "-q", "-m", "-r", str(RATE), "-e", "s16", "-s", path],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0


def yin_f0(x, fmin=50.0, fmax=2000.0, threshold=0.12):
    tau_min, tau_max = int(RATE / fmax), int(RATE / fmin)
    w = len(x) - tau_max - 2
    # Difference function d(tau) = sum (x[j] - x[j+tau])^2 over a fixed window.
    seg = x[:w]
    energy0 = np.sum(seg * seg)
    cs = np.concatenate(([0.0], np.cumsum(x * x)))
    n = 1 << int(np.ceil(np.log2(len(x) + w)))
    corr = np.fft.irfft(np.fft.rfft(x, n) * np.conj(np.fft.rfft(seg, n)), n)[:tau_max + 2]
    taus = np.arange(tau_max + 2)
    energy_tau = cs[taus + w] - cs[taus]
    d = energy0 + energy_tau - 2 * corr
    d[0] = 0.0
    cmnd = np.ones_like(d)
    running = np.cumsum(d[1:])
    cmnd[1:] = d[1:] * np.arange(1, len(d)) / np.maximum(running, 1e-12)
    tau = None
    for t in range(tau_min, tau_max):
        if cmnd[t] < threshold:
            while t + 1 < tau_max and cmnd[t + 1] < cmnd[t]:
                t += 1
            tau = t
            break
    if tau is None:
        tau = tau_min + int(np.argmin(cmnd[tau_min:tau_max]))
    a, b, c = cmnd[tau - 1], cmnd[tau], cmnd[tau + 1]
    den = a - 2 * b + c
    shift = 0.5 * (a - c) / den if den != 0 else 0.0
    return RATE / (tau + shift)


def fft_peak(x, rough):
    win = x * np.hanning(len(x))
    n = 1 << 20  # zero padding: 0.04 Hz bins, then a parabola on top
    mag = np.abs(np.fft.rfft(win, n))
    freqs = np.fft.rfftfreq(n, 1.0 / RATE)
    band = np.nonzero((freqs > rough * 0.94) & (freqs < rough * 1.06))[0]
    i = band[np.argmax(mag[band])]
    a, b, c = np.log(mag[i - 1:i + 2] + 1e-12)
    den = a - 2 * b + c
    shift = 0.5 * (a - c) / den if den != 0 else 0.0
    return (i + shift) * RATE / n


def main():
    global SOUNDS
    if len(sys.argv) > 1:  # another folder of the same files, e.g. a candidate
        SOUNDS = sys.argv[1]
    failures = 0
    print("%-18s %4s %9s %9s %9s %7s %8s %6s %7s  %s" % (
        "file", "midi", "expect Hz", "rough Hz", "found Hz", "err %", "onset ms", "len s",
        "peak", "ok"))
    for name, midi in NOTES:
        x = decode(os.path.join(SOUNDS, name + ".mp3"))
        peak = np.max(np.abs(x))
        onset = int(np.argmax(np.abs(x) >= peak * 0.01))  # -40 dB of the peak
        onset_ms = 1000.0 * onset / RATE
        length = len(x) / RATE
        # Skip the hammer noise; read the ringing tone.
        start = onset + int(0.08 * RATE)
        rough = yin_f0(x[start:start + int(0.4 * RATE)])
        f0 = fft_peak(x[start:start + int(1.0 * RATE)], rough)
        expect = 440.0 * 2 ** ((midi - 69) / 12)
        err = (f0 - expect) / expect
        ok = (abs(err) <= PITCH_TOL and onset_ms <= ONSET_MAX_MS
              and LEN_RANGE_S[0] <= length <= LEN_RANGE_S[1])
        failures += not ok
        print("%-18s %4d %9.2f %9.2f %9.2f %+7.2f %8.2f %6.2f %+5.1fdB  %s" % (
            name + ".mp3", midi, expect, rough, f0, 100 * err, onset_ms, length,
            20 * np.log10(peak), "ok" if ok else "MISS"))
    click = decode(os.path.join(SOUNDS, "btnReady.mp3"))
    loud = np.nonzero(np.abs(click) >= np.max(np.abs(click)) * 0.01)[0]
    click_ms = 1000.0 * (loud[-1] - loud[0]) / RATE
    click_ok = 60 <= click_ms <= 120
    failures += not click_ok
    print("%-18s audible for %.0f ms  %s" % ("btnReady.mp3", click_ms, "ok" if click_ok else "MISS"))
    if failures:
        print("%d sound(s) out of tolerance" % failures)
        return 1
    print("all sounds within tolerance")
    return 0


if __name__ == "__main__":
    sys.exit(main())
