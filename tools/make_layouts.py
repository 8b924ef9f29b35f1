#!/usr/bin/python3
"""Writes the score pages (melkey-layout JSON, see docs/layout-format.md):
one ball per note, left to right, in one or two rows.

Every page is 960 x 260 and is placed at (0, 640 - 260), so it covers design
y 380..640. The song title is drawn centred near y = 580 (page-local 200) in a
30-pt font, reaching down to about page-local 185; the balls therefore stay in
page-local y 15..165. All pages share one height, so the pages of a song do
too (page 2 of some songs is placed by the height of page 1).
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "assets")

PAGE_W, PAGE_H = 960, 260
BALL = 52                     # = note/ball_g.png, so the picture is drawn 1:1
BALL_PICTURE = "note/ball_g.png"

# Pitch -> steps above do. A# sits between la and si.
PITCH = {"do": 0, "re": 1, "mi": 2, "fa": 3, "sol": 4, "la": 5, "A#": 5.5,
         "si": 6, "do2": 7}

# Vertical placement, page-local centres. A higher note sits a little higher.
# One row: 7 px a step, do at 66 .. do2 at 115, so balls span 40..141 around
# the middle of the 15..165 band.
ONE_ROW_BASE, ONE_ROW_STEP = 66, 7
# Two rows share the band: 2 x 52 px of ball + 2 px between rows leaves
# 2 x 21 px for pitch, i.e. 3 px a step. Lower row: do at 41 (bottom edge 15)
# .. do2 at 62 (top 88); upper row: do at 116 (bottom 90) .. do2 at 137 (top 163).
LOW_ROW_BASE, HIGH_ROW_BASE, TWO_ROW_STEP = 41, 116, 3
MAX_PER_ROW = 14

# Horizontal: ball centres within 50..910 (24 px margin beside each ball).
# Spacing is capped at 68 px so short rows do not straggle; a phrase break
# adds half a spacing. The tightest page (14 balls, 3 breaks in one row) gets
# 860 / 14.5 = 59 px, still 7 px between neighbours.
X_MIN, X_MAX = 50, 910
MAX_SPACING = 68.0
PHRASE_GAP = 0.5

# folder stem, file name inside each folder, notes ("|" = phrase break),
# ball ranges per page (inclusive), then pages that carry their own notes and
# number their balls from 0.
SONGS = [
    ("Piano_Lamb", "Piano_Lamb_1",
     "mi re do re mi mi mi | re re re | mi sol sol | mi re do re mi mi mi mi re re mi re do",
     [(0, 12), (13, 25)], []),
    ("Piano_Star", "Piano_Lamb_1",
     "do do sol sol la la sol | fa fa mi mi re re do | sol sol fa fa mi mi re | "
     "sol sol fa fa mi mi re",
     [(0, 13), (14, 27)], []),
    ("Piano_Sheep", "Piano_Lamb_1",
     "do do sol sol | la la la la sol | fa fa mi mi re re do | fa | fa fa mi mi re | "
     "re re do | fa | fa fa mi mi mi mi re | re re do",
     [(0, 15), (16, 35)], []),
    ("Piano_Alphabet", "Piano_Lamb_1",
     "do do sol sol la la sol | fa fa mi mi | re re re re do | sol sol fa | mi mi re | "
     "sol sol sol fa | mi mi re",
     [(0, 15), (16, 28)],
     ["do do sol sol la la sol | fa fa mi mi re re do"]),
    ("Piano_Spider", "Piano_Lamb_1",
     "fa fa fa sol la | la la sol fa sol la fa | la | la A# do2 | do2 | A# la A# do2 la | "
     "fa | fa sol la | la | sol fa sol la fa | do do fa fa fa sol la la | la sol fa sol la fa",
     [(0, 21), (22, 45)], []),
    ("Piano_You", "Piano_You_1",
     "sol mi mi | fa re re | do re mi fa sol sol sol | sol mi mi | fa re re | do mi sol sol do",
     [(0, 12), (13, 23)], []),
    ("Piano_Man", "Piano_You_1",
     "sol mi sol | sol mi sol | la sol fa mi re mi fa | mi fa sol do do do do do re mi fa sol | "
     "sol re re fa mi re do",
     [(0, 12), (13, 31)], []),
    ("Piano_Bells", "Piano_You_1",
     "mi mi mi | mi mi mi | mi sol do re mi | fa fa fa | fa fa mi mi mi mi mi re re mi re sol | "
     "mi mi mi | mi mi mi | mi sol do re mi | fa fa fa | fa fa mi mi mi mi sol sol fa re do",
     [(0, 25), (26, 50)], []),
    ("Piano_Down", "Piano_You_1",
     "sol la sol fa mi fa sol | re mi fa | mi fa sol | sol la sol fa mi fa sol | re | sol | mi do",
     [(0, 12), (13, 23)], []),
    ("Piano_Farm", "Piano_You_1",
     "sol sol sol re mi mi re | si si la la sol | re sol sol sol re mi mi re | si si la la sol | "
     "re re sol sol sol | re re sol sol sol | sol sol sol | sol sol sol | sol sol sol sol | "
     "sol sol sol | sol sol sol re mi mi re | si si la la sol",
     [(0, 19), (20, 39), (40, 59)], []),
]


def parse(notes):
    """-> list of (pitch, starts_phrase)."""
    out = []
    for i, phrase in enumerate(notes.split("|")):
        words = phrase.split()
        assert words, "empty phrase in %r" % notes
        for j, w in enumerate(words):
            assert w in PITCH, w
            out.append((w, i > 0 and j == 0))
    return out


def split_rows(notes):
    n = len(notes)
    if n <= MAX_PER_ROW:
        return [notes]
    # Prefer a phrase break near the middle; else the middle itself.
    cuts = [i for i in range(1, n) if notes[i][1] and max(i, n - i) <= MAX_PER_ROW]
    cut = min(cuts, key=lambda i: (abs(i - n / 2), i)) if cuts else (n + 1) // 2
    assert max(cut, n - cut) <= MAX_PER_ROW
    return [notes[:cut], notes[cut:]]


def row_units(row):
    """Width of a row in spacings, and each ball's offset in spacings."""
    offsets, u = [], 0.0
    for k, (_, phrase) in enumerate(row):
        if k > 0:
            u += 1.0 + (PHRASE_GAP if phrase else 0.0)
        offsets.append(u)
    return u, offsets


def layout_page(notes, first_number):
    rows = split_rows(notes)
    units = [row_units(r) for r in rows]
    widest = max(u for u, _ in units)
    spacing = MAX_SPACING if widest == 0 else min(MAX_SPACING, (X_MAX - X_MIN) / widest)
    assert spacing >= BALL + 4, "balls too tight: %.1f" % spacing
    # One block, rows left-aligned like lines of text, the block centred.
    left = (PAGE_W - widest * spacing) / 2
    children, number = [], first_number
    for r, (row, (_, offsets)) in enumerate(zip(rows, units)):
        if len(rows) == 1:
            base, step = ONE_ROW_BASE, ONE_ROW_STEP
        else:
            base, step = (HIGH_ROW_BASE if r == 0 else LOW_ROW_BASE), TWO_ROW_STEP
        for (pitch, _), off in zip(row, offsets):
            x = round(left + off * spacing)
            y = round(base + PITCH[pitch] * step)
            children.append({
                "type": "ImageView",
                "name": "Image_%d" % number,
                "position": {"x": x, "y": y},
                "size": {"width": BALL, "height": BALL},
                "picture": BALL_PICTURE,
            })
            number += 1
    check(children)
    return {
        "format": "melkey-layout",
        "version": 1,
        "root": {
            "type": "Panel",
            "name": "Page",
            "size": {"width": PAGE_W, "height": PAGE_H},
            "anchor": {"x": 0, "y": 0},
            "children": children,
        },
    }


def check(children):
    half = BALL / 2
    for c in children:
        x, y = c["position"]["x"], c["position"]["y"]
        assert half <= x <= PAGE_W - half and 15 <= y - half and y + half <= 165, c
    for i, a in enumerate(children):
        for b in children[i + 1:]:
            dx = abs(a["position"]["x"] - b["position"]["x"])
            dy = abs(a["position"]["y"] - b["position"]["y"])
            assert dx >= BALL or dy >= BALL, (a["name"], b["name"])


def write(path, doc):
    full = os.path.join(OUT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=2)
        f.write("\n")


def main():
    count = 0
    for stem, file_name, notes, ranges, own_pages in SONGS:
        song = parse(notes)
        assert ranges[0][0] == 0 and ranges[-1][1] == len(song) - 1, (stem, len(song))
        pages = [(first, song[first:last + 1]) for first, last in ranges]
        for i in range(1, len(ranges)):
            assert ranges[i][0] == ranges[i - 1][1] + 1, stem
        pages += [(0, parse(n)) for n in own_pages]
        for p, (first, page_notes) in enumerate(pages, start=1):
            # A phrase break at a page's first ball is no gap.
            page_notes = [(page_notes[0][0], False)] + page_notes[1:]
            path = "%s_%d/%s.ExportJson" % (stem, p, file_name)
            write(path, layout_page(page_notes, first))
            count += 1
    print("layouts: %d pages" % count)
    assert count == 22


if __name__ == "__main__":
    sys.exit(main())
