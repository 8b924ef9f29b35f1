"""The game's desktop icon, in the hicolor theme's usual sizes.

A red toy-piano case on a sky tile: eight white keys with the notes' bell
colours (the game's own do-to-do colours) under five black keys, and a
music note above. Each size is drawn at its own size (small ones with
fewer details), so 16 px stays readable. Writes
packaging/linux/icons/hicolor/<N>x<N>/apps/org.melkey.Melkey.png.
"""
import os
import sys

from paint import AQUA, BLUE, GREEN, INK, ORANGE, PINK, RED, VIOLET, WHITE, YELLOW, Pic, music_note

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "packaging", "linux", "icons", "hicolor")
APP_ID = "org.melkey.Melkey"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)

SKY_TOP, SKY_BOTTOM = (110, 196, 250), (214, 242, 255)
CASE_RED, CASE_DARK = (214, 52, 64), (160, 28, 44)
NOTE_COLOURS = (RED, ORANGE, YELLOW, GREEN, AQUA, BLUE, VIOLET, PINK)


def icon(n):
    # Drawn in a 64-unit square scaled to n pixels; small icons get a
    # heavier outline and no music note, which would only blur.
    u = n / 64.0
    p = Pic(n, n, ss=8 if n <= 64 else 4)
    ink_w = max(1.0, 1.6 * u) if n >= 32 else 0.9
    tile = (2 * u, 2 * u, 62 * u, 62 * u)
    p.shape(lambda g: p.rrect(tile, 12 * u, g), p.vgrad(SKY_TOP, SKY_BOTTOM, 2 * u, 62 * u), INK, ink_w)
    top = 26 * u if n >= 32 else 14 * u
    case = (6 * u, top, 58 * u, 58 * u)
    p.shape(lambda g: p.rrect(case, 6 * u, g), p.vgrad(CASE_RED, CASE_DARK, case[1], case[3]), INK, ink_w)
    kx0, kx1 = 9 * u, 55 * u
    ky0, ky1 = case[1] + (case[3] - case[1]) * 0.22, 55 * u
    kw = (kx1 - kx0) / 8
    for i, colour in enumerate(NOTE_COLOURS):
        x0, x1 = kx0 + i * kw + 0.35 * u, kx0 + (i + 1) * kw - 0.35 * u
        p.shape(lambda g: p.rrect((x0, ky0, x1, ky1), 1.2 * u, g), WHITE, INK, max(0.6, 0.7 * u))
        dot = max(0.9, 1.5 * u)
        p.paint(p.circle((x0 + x1) / 2, ky1 - 3.2 * u, dot), colour)
    # Black keys between do-re, re-mi, fa-sol, sol-la, la-si.
    for i in (1, 2, 4, 5, 6):
        bx = kx0 + i * kw
        p.paint(p.rrect((bx - kw * 0.32, ky0, bx + kw * 0.32, ky0 + (ky1 - ky0) * 0.58), 0.8 * u), (40, 36, 48))
    if n >= 32:
        music_note(p, 32 * u, 14 * u, 20 * u, VIOLET, INK, max(1.0, 1.4 * u), double=True)
    return p.final()


def main():
    for n in SIZES:
        folder = os.path.join(OUT, "%dx%d" % (n, n), "apps")
        os.makedirs(folder, exist_ok=True)
        icon(n).save(os.path.join(folder, APP_ID + ".png"), "PNG", optimize=True)
    print("icon: %s" % ", ".join(str(n) for n in SIZES))


if __name__ == "__main__":
    sys.exit(main())
