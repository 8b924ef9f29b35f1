#!/usr/bin/python3
"""Draws every picture of the game into assets/note/ and assets/button/.

The game lays its screens out from the real picture sizes, so the sizes here
are layout decisions; each one carries its reasoning. Design area 960 x 640,
origin lower-left, y up; positions are centres. Inside a picture, (0, 0) is
its top-left corner.
"""
import math
import sys

import numpy as np
from PIL import Image

from paint import (AQUA, BLUE, FONT_TEXT, FONT_TITLE, GREEN, INK, ORANGE, PINK, RED,
                   VIOLET, WHITE, YELLOW, Pic, cloud, music_note, noise, shade, star,
                   star_points)

W, H = 960, 640

# ---------------------------------------------------------------- keyboard
# White key k (1..8) sits at x = k*w - 23; the black keys at C# 2wb-15,
# D# 3wb+15, F# 6wb-10, G# 7wb+19, A# 9wb-24, where each belongs on the line
# between its two whites, (k+0.5)*w - 23. With w = 110 and wb = 80 every black
# key is within 4 px of that line (see check_keyboard); the eight whites span
# x 32..912.
WHITE_W, WHITE_H = 110, 267
BLACK_W, BLACK_H = 80, 150
# Free piano centres the whites at y 286.5 = 153 + 267/2 and the blacks at
# 345 = 270 + 150/2: both tops at 420. Lessons: whites at H/2 - 267/2 + 50 =
# 236.5 (y 103..370), blacks at 295 (220..370). Tops meet in both.
LESSON_WHITE_Y = H / 2 - WHITE_H / 2 + 50
LESSON_BLACK_Y = 295
FREE_WHITE_Y, FREE_BLACK_Y = 286.5, 345
BLACK_X = {"C#": (2, -15), "D#": (3, 15), "F#": (6, -10), "G#": (7, 19), "A#": (9, -24)}
BLACK_BETWEEN = {"C#": 1, "D#": 2, "F#": 4, "G#": 5, "A#": 6}  # white key to its left


def white_x(k):
    return k * WHITE_W - 23


def black_x(name):
    m, c = BLACK_X[name]
    return m * BLACK_W + c


def check_keyboard():
    for name, k in BLACK_BETWEEN.items():
        assert abs(black_x(name) - (k + 0.5) * WHITE_W + 23) <= 4, name
    assert LESSON_WHITE_Y + WHITE_H / 2 == LESSON_BLACK_Y + BLACK_H / 2 == 370
    assert FREE_WHITE_Y + WHITE_H / 2 == FREE_BLACK_Y + BLACK_H / 2 == 420


# A black key picture is 80 wide but the visible key is 70: real black keys
# are much narrower than whites, and the 5-px margins leave 40 px of white
# showing between neighbours.
BLACK_VIS = 70

# Where the note names sit on a white key: y 160 in lessons (keys 103..370)
# and 210 on the free piano (153..420), both 57 px above the key's bottom.
# The lit-key star goes in the strip between the badge (46 px tall) and the
# black keys' bottoms, which is the same on both screens: key-local rows
# 150..188 from the top.
BADGE_Y_FROM_TOP = WHITE_H - 57          # 210
LIT_STAR_Y = (150 + BADGE_Y_FROM_TOP - 23) / 2   # 168.5, middle of that strip

GOLD_TOP, GOLD_BOTTOM = (255, 212, 38), (255, 160, 0)
GOLD_EDGE = (190, 76, 0)


def key_white():
    p = Pic(WHITE_W, WHITE_H)
    body = lambda g: p.rrect((1, -12, WHITE_W - 1, WHITE_H - 1), 9, g)
    # 2-px grey border: two keys side by side show a 4-px seam between them.
    p.shape(body, p.vgrad((255, 255, 255), (236, 237, 244), 0, WHITE_H), (118, 118, 134), 1.0)
    # The key's rounded front lip, a shade darker, so it reads as a key.
    lip = p.inter(body(0), p.rrect((0, WHITE_H - 16, WHITE_W, WHITE_H + 20), 0))
    p.paint(lip, p.vgrad((232, 233, 242), (214, 215, 226), WHITE_H - 16, WHITE_H))
    p.paint(p.rrect((4, WHITE_H - 16.5, WHITE_W - 4, WHITE_H - 15.5), 0), WHITE, 0.9)
    p.save("note/key_white.png")


def key_yellow():
    p = Pic(WHITE_W, WHITE_H)
    # Thick dark-orange outline: a different lightness and a new edge shape,
    # not only a new hue, so every child sees which key is lit.
    p.paint(p.rrect((0, -12, WHITE_W, WHITE_H), 10), GOLD_EDGE)
    inner = p.rrect((6, -12, WHITE_W - 6, WHITE_H - 6), 6)
    p.paint(inner, p.vgrad(GOLD_TOP, GOLD_BOTTOM, 0, WHITE_H))
    # Soft white glow around the star.
    glow = p.blur(p.circle(WHITE_W / 2, LIT_STAR_Y, 20), 9)
    p.paint(p.inter(glow, inner), WHITE, 0.85)
    p.paint(p.inter(p.rrect((9, -12, WHITE_W - 9, WHITE_H - 9), 4),
                    p.minus(inner, p.rrect((11, -12, WHITE_W - 11, WHITE_H - 11), 3))),
            (255, 240, 170), 0.9)
    star(p, WHITE_W / 2, LIT_STAR_Y + 1, 19, WHITE, GOLD_EDGE, 2.5)
    for dx, dy, r in ((-30, -22, 4.5), (29, -18, 3.5), (-26, 24, 3), (30, 22, 4)):
        sp = star_points(WHITE_W / 2 + dx, LIT_STAR_Y + dy, r, 0.35, 4, 0)
        p.paint(p.poly(sp), WHITE)
    p.save("note/key_yellow.png")


def black_body(p, top_colour, bottom_colour, outline, outline_w, pressed):
    m = (BLACK_W - BLACK_VIS) / 2
    body = lambda g: p.rrect((m, -10, BLACK_W - m, BLACK_H - 3), 7, g)
    p.shadow(body(0), 0, 2, 2.0, alpha=0.45)
    p.shape(body, p.vgrad(top_colour, bottom_colour, 0, BLACK_H), outline, outline_w)
    if not pressed:
        # Slanted front face and a side gleam: a raised key.
        front = p.inter(body(0), p.poly([(m, BLACK_H - 22), (BLACK_W - m, BLACK_H - 22),
                                         (BLACK_W, BLACK_H), (0, BLACK_H)]))
        p.paint(front, p.vgrad(shade(top_colour, 1.45), shade(top_colour, 1.15),
                               BLACK_H - 22, BLACK_H))
        p.paint(p.rrect((m + 7, 4, m + 12, BLACK_H - 30), 2.5), WHITE, 0.16)
    return body


def key_black():
    p = Pic(BLACK_W, BLACK_H)
    black_body(p, (64, 62, 74), (22, 20, 28), (8, 8, 12), 1.5, False)
    p.save("note/key_black.png")


def key_blackS():
    # Held on the free piano: sunk (no front face), lighter slate, and a
    # bright sky-blue rim and dot so the finger's key is plain to see.
    p = Pic(BLACK_W, BLACK_H)
    m = (BLACK_W - BLACK_VIS) / 2
    p.paint(p.rrect((m - 1, -10, BLACK_W - m + 1, BLACK_H - 1), 8), (16, 16, 22))
    body = lambda g: p.rrect((m + 3, -10, BLACK_W - m - 3, BLACK_H - 5), 5, g)
    p.paint(body(0), (110, 205, 255))
    p.paint(p.rrect((m + 7, -10, BLACK_W - m - 7, BLACK_H - 9), 3),
            p.vgrad((104, 106, 128), (70, 72, 92), 0, BLACK_H))
    p.paint(p.circle(BLACK_W / 2, BLACK_H - 34, 7), (150, 220, 255))
    p.paint(p.circle(BLACK_W / 2, BLACK_H - 34, 4), WHITE)
    p.save("note/key_blackS.png")


def key_yellowS():
    p = Pic(BLACK_W, BLACK_H)
    m = (BLACK_W - BLACK_VIS) / 2
    p.shadow(p.rrect((m, -10, BLACK_W - m, BLACK_H - 3), 7), 0, 2, 2.0, alpha=0.45)
    p.paint(p.rrect((m - 2, -10, BLACK_W - m + 2, BLACK_H - 1), 9), GOLD_EDGE)
    inner = p.rrect((m + 3, -10, BLACK_W - m - 3, BLACK_H - 6), 5)
    p.paint(inner, p.vgrad(GOLD_TOP, GOLD_BOTTOM, 0, BLACK_H))
    p.paint(p.inter(p.blur(p.circle(BLACK_W / 2, BLACK_H - 42, 16), 7), inner), WHITE, 0.85)
    star(p, BLACK_W / 2, BLACK_H - 41, 16, WHITE, GOLD_EDGE, 2.2)
    p.save("note/key_yellowS.png")


# ------------------------------------------------------------ keyboard case
# note/key_bg.png is placed at (W/2, H/2 - hp/2 + 50) in lessons and 100 px
# higher on the free piano, then scaled x1.5 about its centre, so it spans
# y 370 - 1.25hp .. 370 + 0.25hp (lesson) and 470 - 1.25hp .. 470 + 0.25hp
# (free). The keys span 103..370 and 153..420. Covering the free piano's key
# bottoms needs 470 - 1.25hp <= 153, hp >= 254; hp = 260 leaves an 8-px rim
# there (bottom 145) and 58 px in lessons (bottom 45, behind the buttons).
# Width 640 scales to 960, the whole screen (keys 32..912).
# The panel's top part would poke 65 px above the keys in lessons, into the
# score strip; it is left transparent down to the lesson key tops (row 43),
# so in lessons the case ends under the keys and on the free piano it shows a
# 50-px backboard (rows 43..77) with a name plate the lesson keys hide.
KEY_BG_W, KEY_BG_H, KEY_BG_SCALE = 640, 260, 1.5


def key_bg_rows():
    hp = KEY_BG_H
    lesson_c, free_c = H / 2 - hp / 2 + 50, H / 2 - hp / 2 + 150
    top_l = lesson_c + hp * KEY_BG_SCALE / 2
    top_f = free_c + hp * KEY_BG_SCALE / 2
    row = lambda top, y: (top - y) / KEY_BG_SCALE
    rows = {"lesson_key_top": row(top_l, 370), "lesson_key_bottom": row(top_l, 103),
            "free_key_top": row(top_f, 420), "free_key_bottom": row(top_f, 153),
            "bottom_lesson_y": lesson_c - hp * KEY_BG_SCALE / 2,
            "bottom_free_y": free_c - hp * KEY_BG_SCALE / 2}
    assert rows["free_key_bottom"] <= hp - 4 and rows["lesson_key_bottom"] <= hp
    assert KEY_BG_W * KEY_BG_SCALE >= 912 - 32
    return rows


CASE_RED, CASE_DARK, CASE_EDGE, TRIM = (214, 52, 64), (160, 28, 44), (92, 14, 28), (255, 206, 84)


def key_bg():
    rows = key_bg_rows()
    top = math.floor(rows["lesson_key_top"]) - 1        # tucks 1.5 px under the keys
    p = Pic(KEY_BG_W, KEY_BG_H)
    # Round lower corners, nearly square upper ones: in lessons the upper edge
    # meets the score strip, and a round corner there would leave a notch.
    case = lambda g: Pic.union(p.rrect((2, top, KEY_BG_W - 2, KEY_BG_H - 2), 18, g),
                               p.rrect((2, top, KEY_BG_W - 2, KEY_BG_H / 2), 5, g))
    p.shape(case, p.vgrad(CASE_RED, CASE_DARK, top, KEY_BG_H), CASE_EDGE, 2.0)
    # Lacquer gleam along the top edge and a gold trim line inside the rim.
    p.paint(p.inter(case(0), p.rrect((0, top, KEY_BG_W, top + 10), 0)),
            p.vgrad((255, 255, 255, 110), (255, 255, 255, 0), top, top + 10))
    p.paint(p.minus(p.rrect((9, top + 7, KEY_BG_W - 9, KEY_BG_H - 9), 12),
                    p.rrect((10.5, top + 8.5, KEY_BG_W - 10.5, KEY_BG_H - 10.5), 10.5)), TRIM)
    # Name plate in the free piano's backboard (rows 43..77).
    back_mid = (rows["lesson_key_top"] + rows["free_key_top"]) / 2 + 1
    plate = lambda g: p.rrect((KEY_BG_W / 2 - 62, back_mid - 12, KEY_BG_W / 2 + 62, back_mid + 12), 12, g)
    p.shape(plate, p.vgrad((255, 228, 130), (236, 170, 40), back_mid - 12, back_mid + 12),
            CASE_EDGE, 1.5)
    p.paint(p.text((KEY_BG_W / 2, back_mid + 1), "Melkey", FONT_TEXT, 19), CASE_EDGE)
    for i, c in enumerate((RED, ORANGE, YELLOW, GREEN)):
        for side in (-1, 1):
            x = KEY_BG_W / 2 + side * (92 + 22 * i)
            p.shape(lambda g: p.circle(x, back_mid, 6.5, g), c if side < 0 else (AQUA, BLUE, VIOLET, PINK)[i],
                    CASE_EDGE, 1.2)
    p.save("note/key_bg.png")


# ------------------------------------------------------------ note names
# Each name's x is a multiple of its own picture width nw (see NAME_X), so nw
# is chosen to put the name under its key's centre (k*110 - 23): the integer
# nw with the smallest error, ties to the wider picture. The badge is centred
# in the picture with a 1-px margin; la cannot do better than 7 px (35 -> 630,
# 36 -> 648).
NAME_X = {
    "do": lambda nw: 2 * nw,
    "re": lambda nw: 5 * nw,
    "mi": lambda nw: 7 * nw + 15,
    "fa": lambda nw: 11 * nw + 22,
    "sol": lambda nw: 12 * nw,
    "la": lambda nw: 18 * nw,
    "si": lambda nw: W - 7 * nw - 15,
    "do2": lambda nw: W - 2 * nw,
}
NAMES = [("do", "do", RED), ("re", "re", ORANGE), ("mi", "mi", (250, 212, 24)),
         ("fa", "fa", GREEN), ("sol", "sol", AQUA), ("la", "la", VIOLET),
         ("si", "si", PINK), ("do2", "do'", RED)]
NAME_H = 46
NAME_TEXT_PX = 23


def name_widths():
    out = {}
    for k, (key, _, _) in enumerate(NAMES, start=1):
        target = white_x(k)
        best = min(range(20, 90), key=lambda nw: (abs(NAME_X[key](nw) - target), -nw))
        out[key] = (best, NAME_X[key](best), target)
    return out


def note_names():
    widths = name_widths()
    for key, label, colour in NAMES:
        nw = widths[key][0]
        p = Pic(nw, NAME_H)
        badge = lambda g: p.rrect((1.5, 2, nw - 1.5, NAME_H - 2), (nw - 3) / 2, g)
        p.shadow(badge(0), 0, 1.5, 1.5, alpha=0.3)
        p.shape(badge, p.vgrad(shade(colour, 1.3), colour, 2, NAME_H - 2), shade(colour, 0.42), 1.4)
        p.paint(p.inter(badge(-2), p.rrect((0, 0, nw, 15), 0)), WHITE, 0.28)
        dark_text = key == "mi"
        x, y = nw / 2, NAME_H / 2 + 1
        if dark_text:
            p.paint(p.text((x, y), label, FONT_TEXT, NAME_TEXT_PX), (88, 46, 0))
        else:
            p.paint(p.text((x, y), label, FONT_TEXT, NAME_TEXT_PX, 1.6), shade(colour, 0.4))
            p.paint(p.text((x, y), label, FONT_TEXT, NAME_TEXT_PX), WHITE)
        p.save("note/note_%s.png" % key)


# ------------------------------------------------------------ balls
# 52 x 52, the size the score pages give every ball (make_layouts.BALL). The
# green ball is a 44-px disc; the lit one is a lighter 44-px yellow disc with
# a glowing ring out to the edge and a star, so lightness and shape change.
BALL = 52


def ball_g():
    p = Pic(BALL, BALL)
    c = BALL / 2
    p.shadow(p.circle(c, c, 21), 0, 1.5, 1.5, alpha=0.35)
    p.shape(lambda g: p.circle(c, c, 21, g),
            p.rgrad(c - 7, c - 8, 30, (150, 230, 120), (28, 132, 52)), (16, 78, 34), 1.6)
    p.paint(p.ellipse((c - 13, c - 16, c + 5, c - 5)), WHITE, 0.55)
    p.save("note/ball_g.png")


def ball_y():
    p = Pic(BALL, BALL)
    c = BALL / 2
    # Orange glow ring with a white rim: stands out on the cream score paper.
    ring = p.minus(p.circle(c, c, 25.5), p.circle(c, c, 20))
    p.paint(p.blur(ring, 1.0), (255, 136, 0), 1.0)
    p.paint(p.minus(p.circle(c, c, 24), p.circle(c, c, 22.6)), (255, 236, 150), 1.0)
    p.shape(lambda g: p.circle(c, c, 21, g),
            p.rgrad(c - 6, c - 7, 30, (255, 255, 220), (255, 206, 20)), (204, 106, 0), 1.6)
    star(p, c, c + 1, 11, WHITE, (204, 106, 0), 1.6)
    p.save("note/ball_y.png")


# ------------------------------------------------------------ buttons
# Lesson buttons (songs, hear/play, freeplay) are drawn x1.5 at y = 40, x =
# 2w, 5w - 40, 7w + 30. At 90 x 50 they become 135 x 75: x 112..248,
# 342..478, 592..728 (gaps over 90 px) and y 2.5..77.5, under the keys' 103.
SMALL_W, SMALL_H = 90, 50


def small_button(rel, colour, icon, pressed=False):
    p = Pic(SMALL_W, SMALL_H)
    r = 14
    drop = 4 if pressed else 0
    body = lambda g: p.rrect((3, 3 + drop, SMALL_W - 3, SMALL_H - 7 + drop), r, g)
    if not pressed:
        edge = lambda g: p.rrect((3, 7, SMALL_W - 3, SMALL_H - 3), r, g)
        p.shadow(edge(0), 0, 1.5, 1.5, alpha=0.35)
        p.shape(edge, shade(colour, 0.62), INK, 2.0)
        p.shape(body, p.vgrad(shade(colour, 1.3), colour, 3, SMALL_H - 7), INK, 2.0)
        p.paint(p.rrect((9, 5.5, SMALL_W - 9, 16), 6), WHITE, 0.35)
    else:
        # Pressed: the body sits down on its edge, darker, shadowed inside.
        p.shape(body, p.vgrad(shade(colour, 0.72), shade(colour, 0.85), 7, SMALL_H - 3), INK, 2.0)
        p.paint(p.inter(body(0), p.minus(body(0), p.shift(body(0), 0, 4))), (0, 0, 0), 0.35)
    icon(p, SMALL_W / 2, (SMALL_H - 4) / 2 + drop, pressed)
    p.save(rel)


def icon_colour(pressed):
    return (236, 236, 240) if pressed else WHITE


def icon_songs(p, cx, cy, pressed):
    music_note(p, cx - 13, cy, 26, icon_colour(pressed), INK, 1.8, double=True)
    for i in range(3):
        y = cy - 8 + 8 * i
        p.shape(lambda g: p.rrect((cx + 8, y - 2.2, cx + 27, y + 2.2), 2.2, g),
                icon_colour(pressed), INK, 1.6)


def icon_speaker(p, cx, cy, pressed):
    x = cx - 10
    pts = [(x - 10, cy - 5), (x - 3, cy - 5), (x + 6, cy - 13), (x + 6, cy + 13), (x - 3, cy + 5),
           (x - 10, cy + 5)]
    p.shape(lambda g: p.poly(pts, g), icon_colour(pressed), INK, 1.8)
    for rad in (8, 15):
        box = (x + 11 - rad, cy - rad, x + 11 + rad, cy + rad)
        p.paint(p.arc(box, -50, 50, 6.4), INK)
        p.paint(p.arc(box, -46, 46, 3.0), icon_colour(pressed))


def icon_stop(p, cx, cy, pressed):
    p.shape(lambda g: p.rrect((cx - 11, cy - 11, cx + 11, cy + 11), 4, g), WHITE, INK, 2.0)


def icon_keyboard(p, cx, cy, pressed, w=46, h=28, outline=2.0):
    x0, y0, x1, y1 = cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2
    p.shape(lambda g: p.rrect((x0, y0, x1, y1), 4, g), icon_colour(pressed), INK, outline)
    kw = w / 4
    for i in range(1, 4):
        p.paint(p.rrect((x0 + i * kw - outline / 3, y0, x0 + i * kw + outline / 3, y1), 0), INK)
    for i in (1, 2):  # C D E F: black keys after C and D only
        p.paint(p.rrect((x0 + i * kw - kw * 0.32, y0, x0 + i * kw + kw * 0.32, y0 + h * 0.58), 1.5), INK)


def lesson_buttons():
    small_button("button/songs.png", BLUE, icon_songs)
    small_button("button/songsS.png", BLUE, icon_songs, pressed=True)
    small_button("button/hear.png", GREEN, icon_speaker)
    # Shown while "hear" is held and while the tune plays: a red stop button
    # that already looks pressed.
    small_button("button/play.png", (226, 66, 52), icon_stop, pressed=True)
    small_button("button/freeplay.png", VIOLET, icon_keyboard)
    small_button("button/freeplayS.png", VIOLET, icon_keyboard, pressed=True)


# Main-menu buttons: placed at 480 -+ w/2 (so the pictures touch), at (480, 50)
# x0.8 on the free piano (208 x 96: y 2..98, under the keys' 153) and at
# (280, 96) / (680, 96) on the song-finished screen. 260 x 120 pictures with a
# 240 x 104 button inside: a 20-px gap between the pair and a big target.
MENU_W, MENU_H = 260, 120


def menu_button(rel, colour, label, icon):
    p = Pic(MENU_W, MENU_H)
    r = 30
    body = lambda g: p.rrect((10, 6, MENU_W - 10, MENU_H - 14), r, g)
    edge = lambda g: p.rrect((10, 13, MENU_W - 10, MENU_H - 6), r, g)
    p.shadow(edge(0), 0, 3, 3, alpha=0.35)
    p.shape(edge, shade(colour, 0.6), INK, 3.0)
    p.shape(body, p.vgrad(shade(colour, 1.35), colour, 6, MENU_H - 14), INK, 3.0)
    p.paint(p.rrect((24, 11, MENU_W - 24, 34), 11), WHITE, 0.35)
    cy = (6 + MENU_H - 14) / 2
    p.shape(lambda g: p.circle(60, cy, 33, g), WHITE, INK, 2.5)
    icon(p, 60, cy)
    tx = (96 + MENU_W - 14) / 2
    p.paint(p.text((tx, cy + 2), label, FONT_TEXT, 44, 3.5), INK)
    p.paint(p.text((tx, cy + 2), label, FONT_TEXT, 44), WHITE)
    p.save(rel)


def main_menu_buttons():
    menu_button("button/songMenu_btN.png", ORANGE, "Songs",
                lambda p, x, y: music_note(p, x, y, 40, ORANGE, INK, 2.2, double=True))
    menu_button("button/freeMenu_btN.png", BLUE, "Piano",
                lambda p, x, y: icon_keyboard(p, x, y + 1, False, 46, 30, 2.2))


def round_button(rel, colour, icon, pressed=False, size=100):
    # 100 x 100: 84-px disc, 8 design px across on the phone at the smallest
    # use (home x0.8 = 80 px), plus a 5-px 3-D edge.
    p = Pic(size, size)
    c = size / 2
    r = size * 0.42
    drop = 5 if pressed else 0
    if not pressed:
        edge = lambda g: p.circle(c, c + 3, r, g)
        p.shadow(edge(0), 0, 1.5, 2, alpha=0.35)
        p.shape(edge, shade(colour, 0.6), INK, 2.5)
    body = lambda g: p.circle(c, c - 2 + drop, r, g)
    if pressed:
        p.shape(body, p.vgrad(shade(colour, 0.72), shade(colour, 0.86), c - r, c + r), INK, 2.5)
        p.paint(p.inter(body(0), p.minus(body(0), p.shift(body(0), 0, 5))), (0, 0, 0), 0.35)
    else:
        p.shape(body, p.vgrad(shade(colour, 1.35), colour, c - r, c + r), INK, 2.5)
        p.paint(p.ellipse((c - r * 0.62, c - r * 0.9, c + r * 0.62, c - r * 0.35)), WHITE, 0.35)
    icon(p, c, c - 1 + drop, pressed)
    p.save(rel)


def icon_house(p, cx, cy, pressed):
    col = icon_colour(pressed)
    roof = [(cx - 27, cy - 1), (cx, cy - 25), (cx + 27, cy - 1)]
    p.shape(lambda g: p.rrect((cx - 18, cy - 6, cx + 18, cy + 22), 3, g), col, INK, 2.5)
    p.shape(lambda g: p.poly(roof, g), RED if not pressed else shade(RED, 0.85), INK, 2.5)
    p.shape(lambda g: p.rrect((cx - 6, cy + 6, cx + 6, cy + 22), 2.5, g),
            (120, 78, 40), INK, 1.6)


def icon_envelope(p, cx, cy, pressed):
    col = icon_colour(pressed)
    box = (cx - 26, cy - 17, cx + 26, cy + 17)
    p.shape(lambda g: p.rrect(box, 4, g), col, INK, 2.5)
    p.paint(p.line([(cx - 24, cy - 15), (cx, cy + 4), (cx + 24, cy - 15)], 2.6), INK)
    p.paint(p.line([(cx - 24, cy + 15), (cx - 7, cy - 2)], 2.2), INK)
    p.paint(p.line([(cx + 24, cy + 15), (cx + 7, cy - 2)], 2.2), INK)


def icon_bigstar(p, cx, cy, pressed):
    star(p, cx, cy + 2, 29, (255, 214, 40), INK, 2.5, 0.5)


def other_buttons():
    round_button("button/home_1.png", ORANGE, icon_house)
    round_button("button/home_2.png", ORANGE, icon_house, pressed=True)
    round_button("button/email_1.png", (40, 170, 236), icon_envelope)
    round_button("button/rate.png", PINK, icon_bigstar)
    for rel, colour in (("note/moregameBtn_r.png", RED), ("note/moregameBtn_c.png", AQUA)):
        p = Pic(160, 80)
        body = lambda g: p.rrect((5, 4, 155, 70), 20, g)
        edge = lambda g: p.rrect((5, 9, 155, 75), 20, g)
        p.shape(edge, shade(colour, 0.6), INK, 2.5)
        p.shape(body, p.vgrad(shade(colour, 1.35), colour, 4, 70), INK, 2.5)
        p.paint(p.rrect((16, 8, 144, 24), 8), WHITE, 0.35)
        for i, word in enumerate(("More", "games")):
            y = 23 + 25 * i
            p.paint(p.text((80, y), word, FONT_TEXT, 25, 2.5), INK)
            p.paint(p.text((80, y), word, FONT_TEXT, 25), WHITE)
        p.save(rel)


# Song buttons: centres 310 apart across and 100 apart down, drawn x1.2
# vertically. 290 x 70 leaves 20 px between neighbours across and, at 84 px
# tall, 16 px between rows. The game writes the title in blue (51,102,153),
# 22 px, in the middle, so the face is cream and the colour is in the border.
WORD_W, WORD_H = 290, 70


def word_button(rel, pressed):
    p = Pic(WORD_W, WORD_H)
    r = 24
    border = (74, 152, 226)
    drop = 5 if pressed else 0
    body = lambda g: p.rrect((4, 3 + drop, WORD_W - 4, WORD_H - 9 + drop), r, g)
    if not pressed:
        edge = lambda g: p.rrect((4, 9, WORD_W - 4, WORD_H - 3), r, g)
        p.shadow(edge(0), 0, 1.5, 1.5, alpha=0.3)
        p.shape(edge, shade(border, 0.62), INK, 1.5)
        p.paint(body(1.5), INK)
        p.paint(body(0), border)
        p.paint(body(-4.5), p.vgrad((255, 254, 246), (255, 244, 214), 3, WORD_H - 9))
        p.paint(p.rrect((16, 9, WORD_W - 16, 19), 5), WHITE, 0.7)
    else:
        p.paint(body(1.5), INK)
        p.paint(body(0), shade(border, 0.75))
        face = body(-4.5)
        p.paint(face, p.vgrad((255, 226, 140), (255, 238, 180), 8, WORD_H - 4))
        p.paint(p.inter(face, p.minus(face, p.shift(face, 0, 4))), (120, 70, 0), 0.25)
    p.save(rel)


# ------------------------------------------------------------ backgrounds

def sky(p, top, bottom):
    p.paint(p.blank().point(lambda v: 255), p.vgrad(top, bottom, 0, p.h))


def hills(p, y, colours, seed):
    rs = np.random.RandomState(seed)
    for i, c in enumerate(colours):
        pts = [(0, p.h)]
        base = y + i * 38
        ph, amp = rs.rand() * 6.28, 18 + 10 * i
        for x in range(0, p.w + 41, 40):
            pts.append((x, base - amp * math.sin(x / 150.0 + ph) - 8 * math.sin(x / 53.0 + 2 * ph)))
        pts.append((p.w, p.h))
        m = p.poly(pts)
        p.paint(m, c)
        p.paint(p.minus(m, p.shift(m, 0, 4)), WHITE, 0.25)


def confetti(p, n, seed, box, colours, size=(4, 9), alpha=1.0):
    rs = np.random.RandomState(seed)
    x0, y0, x1, y1 = box
    for _ in range(n):
        x, y = x0 + rs.rand() * (x1 - x0), y0 + rs.rand() * (y1 - y0)
        c = colours[rs.randint(len(colours))]
        s = size[0] + rs.rand() * (size[1] - size[0])
        a = rs.rand() * math.pi
        if rs.rand() < 0.5:
            p.paint(p.circle(x, y, s / 2), c, alpha)
        else:
            dx, dy = math.cos(a) * s / 2, math.sin(a) * s / 2
            p.paint(p.line([(x - dx, y - dy), (x + dx, y + dy)], s * 0.45), c, alpha)


def balloon(p, cx, cy, r, colour, string_to):
    sx, sy = string_to
    x0, y0 = cx, cy + r * 1.25
    pts = [(x0 + (sx - x0) * t + 9 * math.sin(t * 2 * math.pi) * (1 - t), y0 + (sy - y0) * t)
           for t in (i / 24 for i in range(25))]
    p.paint(p.line(pts, 2.2), INK, 0.8)
    body = lambda g: p.ellipse((cx - r, cy - r * 1.2, cx + r, cy + r * 1.2), g)
    p.shape(body, p.rgrad(cx - r * 0.35, cy - r * 0.5, r * 2.1, shade(colour, 1.45), shade(colour, 0.85)),
            INK, 3.0)
    knot = [(cx - 7, cy + r * 1.3), (cx + 7, cy + r * 1.3), (cx, cy + r * 1.14)]
    p.shape(lambda g: p.poly(knot, g), shade(colour, 0.85), INK, 2.0)
    p.paint(p.ellipse((cx - r * 0.55, cy - r * 0.85, cx - r * 0.15, cy - r * 0.3)), WHITE, 0.6)


def headline(p, cx, cy, text, px, colours, bounce=0.0, path=FONT_TITLE):
    """Big friendly letters, each its own colour, ink outline, white halo."""
    from paint import font
    f = font(path, int(px * p.ss))
    widths = [f.getlength(ch) / p.ss for ch in text]
    total = sum(widths)
    x = cx - total / 2
    letters = []
    for i, (ch, wd) in enumerate(zip(text, widths)):
        dy = bounce * (1 if i % 2 else -1)
        letters.append((x + wd / 2, cy + dy, ch, colours[i % len(colours)]))
        x += wd
    letters = [l for l in letters if l[2] != " "]
    # White halo outside a dark outline; the outline may close a letter's
    # tiny counter, which reads better than a white dot left inside it.
    halo = Pic.union(*[p.text((lx, ly), ch, path, px, px * 0.15) for lx, ly, ch, _ in letters])
    p.shadow(halo, 0, 6, 4, alpha=0.3)
    p.paint(halo, WHITE)
    p.paint(Pic.fill_holes(Pic.union(*[p.text((lx, ly), ch, path, px, px * 0.075)
                                        for lx, ly, ch, _ in letters])), INK)
    for lx, ly, ch, c in letters:
        m = p.text((lx, ly), ch, path, px)
        p.paint(m, p.vgrad(shade(c, 1.3), c, ly - px * 0.4, ly + px * 0.3))


def toy_piano(p, cx, cy, w, keys=10):
    h = w * 0.34
    x0, y0 = cx - w / 2, cy - h / 2
    p.shadow(p.rrect((x0, y0, x0 + w, y0 + h), 18), 0, 6, 6, alpha=0.3)
    p.shape(lambda g: p.rrect((x0, y0, x0 + w, y0 + h), 18, g), p.vgrad(CASE_RED, CASE_DARK, y0, y0 + h),
            INK, 3)
    kx0, ky0, kx1, ky1 = x0 + 16, y0 + h * 0.3, x0 + w - 16, y0 + h - 12
    kw = (kx1 - kx0) / keys
    cols = [RED, ORANGE, YELLOW, GREEN, AQUA, BLUE, VIOLET, PINK, RED, ORANGE]
    for i in range(keys):
        p.shape(lambda g: p.rrect((kx0 + i * kw + 1, ky0, kx0 + (i + 1) * kw - 1, ky1), 4, g),
                WHITE, INK, 1.5)
        p.paint(p.circle(kx0 + (i + 0.5) * kw, ky1 - 12, 5), cols[i % len(cols)])
    for i in range(1, keys):
        if i % 7 in (3, 0):
            continue
        bx = kx0 + i * kw
        p.shape(lambda g: p.rrect((bx - kw * 0.3, ky0 - 1, bx + kw * 0.3, ky0 + (ky1 - ky0) * 0.58), 3, g),
                (40, 36, 48), INK, 1.0)
    p.paint(p.rrect((x0 + 12, y0 + 8, x0 + w - 12, y0 + 16), 4), WHITE, 0.3)


def menu_bg():
    # Title "Melkey" in the upper third; the two big buttons take y 130..250
    # (picture rows 390..510) and the mail button (770, 70) sits on the hills.
    p = Pic(W, H, ss=2)
    sky(p, (110, 196, 250), (214, 242, 255))
    p.paint(p.blur(p.circle(120, 90, 70), 30), (255, 250, 200), 0.9)
    p.shape(lambda g: p.circle(120, 90, 44, g), p.rgrad(110, 80, 60, (255, 246, 150), (255, 200, 40)),
            (240, 160, 30), 3)
    for cx, cy, w in ((820, 80, 170), (640, 150, 110), (300, 190, 120), (880, 260, 100)):
        cloud(p, cx, cy, w, WHITE, 0.9)
    hills(p, 520, [(150, 214, 110), (110, 190, 86), (86, 170, 70)], 3)
    for i, (x, y, c, s) in enumerate(((70, 300, RED, 40), (200, 230, VIOLET, 34), (860, 360, GREEN, 42),
                                      (760, 220, ORANGE, 34), (90, 450, AQUA, 30), (880, 470, PINK, 32))):
        music_note(p, x, y, s, c, INK, 2.2, double=(i % 2 == 0))
    headline(p, W / 2, 138, "Melkey", 132, [RED, ORANGE, (240, 190, 0), GREEN, AQUA, VIOLET], 5)
    toy_piano(p, W / 2, 300, 330)
    img = p.save("note/menu_bg.png")
    return img


def menu_select_bg():
    # Song list: ten buttons fill y 88..472 (rows 168..552). A ribbon with
    # "Pick a song!" sits above them at y ~ 575, clear of home at (70, 534).
    p = Pic(W, H, ss=2)
    sky(p, (255, 244, 214), (255, 226, 196))
    rs = np.random.RandomState(7)
    for _ in range(70):
        x, y = rs.rand() * W, rs.rand() * H
        r = 10 + rs.rand() * 26
        p.paint(p.circle(x, y, r), (255, 255, 255), 0.35)
    cols = [RED, ORANGE, YELLOW, GREEN, AQUA, BLUE, VIOLET, PINK]
    # Bunting along the top edge.
    for i in range(17):
        x = 15 + i * 60
        tri = [(x - 22, 0), (x + 22, 0), (x, 34)]
        p.shape(lambda g: p.poly(tri, g), cols[i % 8], INK, 1.5)
    ribbon_y = H - 575
    for side in (-1, 1):
        tail = [(W / 2 + side * 150, ribbon_y - 16), (W / 2 + side * 205, ribbon_y - 16),
                (W / 2 + side * 188, ribbon_y + 4), (W / 2 + side * 205, ribbon_y + 26),
                (W / 2 + side * 150, ribbon_y + 26)]
        p.shape(lambda g: p.poly(tail, g), shade(RED, 0.8), INK, 2.5)
    band = lambda g: p.rrect((W / 2 - 170, ribbon_y - 30, W / 2 + 170, ribbon_y + 22), 12, g)
    p.shape(band, p.vgrad(shade(RED, 1.2), RED, ribbon_y - 30, ribbon_y + 22), INK, 3)
    p.paint(p.text((W / 2, ribbon_y - 3), "Pick a song!", FONT_TEXT, 36, 3), INK)
    p.paint(p.text((W / 2, ribbon_y - 3), "Pick a song!", FONT_TEXT, 36), WHITE)
    for x, y, c in ((820, 70, GREEN), (900, 120, BLUE), (140, 600, VIOLET), (60, 610, ORANGE)):
        music_note(p, x, y, 30, c, INK, 2, double=(x > 500))
    p.save("note/menuSelect_bg.jpg", quality=88)


def free_play_bg():
    # Free piano: the case covers y 145..535 across the whole width, so only
    # the top (rows 0..105) and the floor (rows 495..640, with the songs
    # button at (480, 50)) show. Evening stage: soft violet sky, stars, floor.
    p = Pic(W, H, ss=2)
    sky(p, (120, 100, 200), (250, 200, 230))
    rs = np.random.RandomState(11)
    for _ in range(40):
        x, y = rs.rand() * W, rs.rand() * 120
        r = 3 + rs.rand() * 6
        star(p, x, y, r, (255, 248, 200), None, 0, 0.45, rs.rand() * 70)
    for cx, cy, w in ((130, 60, 150), (840, 45, 170)):
        cloud(p, cx, cy, w, WHITE, 0.45)
    floor_y = 470
    p.paint(p.rrect((0, floor_y, W, H), 0), p.vgrad((226, 170, 110), (186, 124, 72), floor_y, H))
    for i in range(1, 6):
        y = floor_y + i * i * 6.5
        p.paint(p.rrect((0, y, W, y + 1.5), 0), (150, 96, 52), 0.5)
    for x in range(-400, W + 400, 90):
        p.paint(p.line([(W / 2 + (x - W / 2) * 0.35, floor_y), (x, H)], 1.5), (150, 96, 52), 0.35)
    p.save("note/freePlay_bg.jpg", quality=88)


def lesson_bg():
    # Mostly behind the score strip and the case; soft so nothing competes
    # with the balls and keys. The sky is deep at the top, where the song's
    # title is written in white.
    p = Pic(W, H, ss=2)
    sky(p, (44, 112, 190), (176, 218, 248))
    for cx, cy, w in ((150, 330, 200), (760, 280, 240), (480, 420, 180)):
        cloud(p, cx, cy, w, WHITE, 0.6)
    hills(p, 560, [(190, 228, 160), (170, 216, 140)], 9)
    p.save("note/bg.jpg", quality=88)


# The score strip: placed at (480, 640 - h/2), the top 270 px (y 370..640),
# from the keys' top edge in lessons to the screen's top. The balls sit on
# page-local y 15..165 of the 260-px pages (y 395..545, rows 95..245 here);
# the title is written at y 580 (row 60).
NOTE_BG_W, NOTE_BG_H = 960, 270


def note_bg():
    p = Pic(NOTE_BG_W, NOTE_BG_H, ss=2)
    paper = p.rrect((0, -20, NOTE_BG_W, NOTE_BG_H), 0)
    p.paint(paper, p.vgrad((255, 252, 240), (255, 246, 222), 0, NOTE_BG_H))
    n = noise((p.im.size[1], p.im.size[0]), 21, 6)
    grain = Image.fromarray((n * 255).astype(np.uint8), "L")
    p.paint(grain, (236, 220, 180), 0.18)
    # Five faint staff lines behind the balls, 35 px apart across rows 100..240.
    for i in range(5):
        y = 100 + 35 * i
        p.paint(p.rrect((0, y - 1, NOTE_BG_W, y + 1), 0), (176, 204, 232), 0.8)
    # A deep blue ribbon under the song's title (white text, centred about
    # 59 px below the top edge), so the title reads on the paper.
    ribbon = p.rrect((170, 18, NOTE_BG_W - 170, 96), 24)
    p.paint(p.shift(ribbon, 0, 4), INK, 0.25)
    p.paint(ribbon, p.vgrad((60, 128, 204), (36, 96, 172), 18, 96))
    # Coloured band at the very top and a ribbon edge at the bottom, where
    # the strip meets the keys.
    cols = [RED, ORANGE, YELLOW, GREEN, AQUA, BLUE, VIOLET, PINK]
    for i in range(24):
        p.paint(p.rrect((i * 40, 0, i * 40 + 40, 8), 0), cols[i % 8])
    p.paint(p.rrect((0, 8, NOTE_BG_W, 10), 0), INK, 0.25)
    p.paint(p.rrect((0, NOTE_BG_H - 6, NOTE_BG_W, NOTE_BG_H), 0), p.vgrad((214, 52, 64), (160, 28, 44),
                                                                        NOTE_BG_H - 6, NOTE_BG_H))
    for x, y, c, d in ((40, 48, RED, True), (100, 36, GREEN, False), (920, 48, BLUE, True),
                       (860, 36, ORANGE, False)):
        music_note(p, x, y, 30, c, INK, 1.8, double=d)
    p.save("note/note_bg.png")


def another_bg():
    # Song finished: "Well done!" at the top, three stars, balloons at the
    # sides; the two buttons at (280, 96) and (680, 96) take rows 484..604,
    # left as plain grass.
    p = Pic(W, H, ss=2)
    sky(p, (120, 200, 252), (226, 246, 255))
    p.paint(p.blur(p.circle(W / 2, 250, 200), 60), (255, 250, 210), 0.9)
    for cx, cy, w in ((140, 420, 170), (820, 400, 190)):
        cloud(p, cx, cy, w, WHITE, 0.85)
    hills(p, 470, [(150, 214, 110), (110, 190, 86), (86, 170, 70)], 5)
    confetti(p, 90, 17, (0, 0, W, 440), [RED, ORANGE, YELLOW, GREEN, AQUA, BLUE, VIOLET, PINK], (6, 12))
    balloon(p, 96, 190, 46, RED, (120, 470))
    balloon(p, 190, 250, 40, YELLOW, (150, 470))
    balloon(p, 80, 330, 34, BLUE, (110, 470))
    balloon(p, 866, 190, 46, GREEN, (840, 470))
    balloon(p, 772, 255, 40, VIOLET, (812, 470))
    balloon(p, 884, 330, 34, PINK, (850, 470))
    for x, y, r in ((W / 2 - 140, 290, 50), (W / 2, 262, 66), (W / 2 + 140, 290, 50)):
        p.paint(p.blur(p.circle(x, y, r + 6), 8), (255, 255, 220), 0.9)
        star(p, x, y + 4, r, p.rgrad(x - r * 0.3, y - r * 0.3, r * 1.3, (255, 246, 150), (255, 176, 0)),
             INK, 4.0, 0.5)
        p.paint(p.poly(star_points(x - r * 0.18, y - r * 0.2, r * 0.2, 0.4, 4, 0)), WHITE, 0.9)
    headline(p, W / 2, 118, "Well done!", 104, [RED, ORANGE, (240, 190, 0), GREEN, AQUA, BLUE, VIOLET,
                                                 PINK, RED, ORANGE], 4)
    p.save("note/another_bg.png")


ALL = [key_white, key_yellow, key_black, key_blackS, key_yellowS, key_bg, note_names, ball_g, ball_y,
       lesson_buttons, main_menu_buttons, other_buttons,
       lambda: word_button("button/word.png", False), lambda: word_button("button/wordS.png", True),
       lesson_bg, note_bg, menu_bg, menu_select_bg, free_play_bg, another_bg]


def main():
    check_keyboard()
    for fn in ALL:
        fn()
    widths = name_widths()
    print("pictures: done; note-name widths " +
          ", ".join("%s %d (x %d for key %d)" % (k, *widths[k]) for k, _, _ in NAMES))


if __name__ == "__main__":
    sys.exit(main())
