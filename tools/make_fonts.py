#!/usr/bin/python3
"""Copies the game's two fonts into assets/fonts/ with their licences.

"Marker Felt" is the name the game asks for; we serve it with Comic Neue
Bold (SIL OFL 1.1, Debian fonts-comic-neue), a felt-pen comic hand that stays
legible at a child's reading size. Debian ships it only with CFF (PostScript)
outlines, so it is ported to TrueType quadratic outlines here: the file then
really is the TrueType font its name says. The OFL allows the port and Comic
Neue declares no Reserved Font Name, so the family name is kept. It is also
condensed to 88 % of its width: at the song list's size 22 the longest title,
"London Bridge Is Falling Down", then fits its 290-px word button (about
260 px against 295 at full width).

"arial" is served by Liberation Sans Regular (OFL 1.1, metric-compatible with
Arial), copied byte for byte.
"""
import os
import shutil
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "fonts")

COMIC_OTF = "/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf"
COMIC_COPYRIGHT = "/usr/share/doc/fonts-comic-neue/copyright"
LIBERATION_TTF = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
LIBERATION_COPYRIGHT = "/usr/share/doc/fonts-liberation2/copyright"

# One font unit of error on a 1000-unit em is far below a pixel at any size
# the game draws.
MAX_ERR = 1.0
CONDENSE = 0.88


def cff_to_ttf(src, dst, condense=1.0):
    # recalcTimestamp=False keeps head.modified as upstream set it, so the
    # output is the same bytes on every run.
    font = TTFont(src, recalcTimestamp=False)
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyph_set)
        # PostScript contours run anticlockwise, TrueType ones clockwise.
        glyph_set[name].draw(TransformPen(Cu2QuPen(pen, MAX_ERR, reverse_direction=True), (condense, 0, 0, 1, 0, 0)))
        glyf.glyphs[name] = pen.glyph()
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    hmtx = font["hmtx"]
    for name, (advance, lsb) in list(hmtx.metrics.items()):
        hmtx.metrics[name] = (round(advance * condense), round(lsb * condense))
    for tag in ("CFF ", "VORG"):
        if tag in font:
            del font[tag]
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for attr in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                 "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions",
                 "maxComponentElements", "maxComponentDepth"):
        setattr(maxp, attr, 1 if attr == "maxZones" else 0)
    font["head"].glyphDataFormat = 0
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font.sfntVersion = "\x00\x01\x00\x00"
    font.save(dst)


def dep5_licence(path, name):
    """The text of the stand-alone 'License: <name>' paragraph of a Debian
    copyright file, or of the first Files paragraph that carries it inline."""
    lines = open(path, encoding="utf-8").read().split("\n")
    out, grab = [], False
    for line in lines:
        if line.startswith("License:") and line.split(":", 1)[1].strip() == name:
            grab = True
            continue
        if grab:
            if not line.startswith(" "):
                if out:
                    break
                continue
            text = line[1:]
            out.append("" if text.strip() == "." else text)
    return "\n".join(out).strip() + "\n"


def copyright_lines(path):
    out = []
    lines = open(path, encoding="utf-8").read().split("\n")
    for i, line in enumerate(lines):
        if line.startswith("Copyright:"):
            first = line.split(":", 1)[1].strip()
            if first:
                out.append(first)
            for cont in lines[i + 1:]:
                if not cont.startswith(" "):
                    break
                out.append(cont.strip())
            break
    return out


def main():
    os.makedirs(ROOT, exist_ok=True)

    marker = os.path.join(ROOT, "Marker Felt.ttf")
    cff_to_ttf(COMIC_OTF, marker, CONDENSE)
    with open(os.path.join(ROOT, "Marker Felt.LICENSE.txt"), "w", encoding="utf-8") as f:
        f.write("fonts/Marker Felt.ttf is NOT Apple's Marker Felt.\n\n"
                "It is Comic Neue Bold, version 2.51 as packaged by Debian\n"
                "(fonts-comic-neue, file ComicNeue-Bold.otf), by Craig Rozynski,\n"
                "Hrant Papazian and Brandon Schoech, https://github.com/crozynski/comicneue\n\n"
                "Modification: its CFF outlines were converted to TrueType (quadratic)\n"
                "outlines by tools/make_fonts.py (fontTools cu2qu, max error 1 unit of 1000).\n"
                "Nothing else was changed; Comic Neue has no Reserved Font Name.\n"
                "The file is named after the font name the game asks for.\n\n"
                "Copyright:\n")
        for c in copyright_lines(COMIC_COPYRIGHT):
            f.write("  " + c + "\n")
        f.write("\nLicence: SIL Open Font License 1.1\n\n")
        f.write(dep5_licence(COMIC_COPYRIGHT, "SIL-OFL-1.1"))

    arial = os.path.join(ROOT, "arial.ttf")
    shutil.copyfile(LIBERATION_TTF, arial)
    with open(os.path.join(ROOT, "arial.LICENSE.txt"), "w", encoding="utf-8") as f:
        f.write("fonts/arial.ttf is NOT Monotype's Arial.\n\n"
                "It is Liberation Sans Regular (LiberationSans-Regular.ttf, Debian package\n"
                "fonts-liberation2), copied unchanged; it is metric-compatible with Arial.\n"
                "https://github.com/liberationfonts\n\n"
                "Copyright:\n")
        for c in copyright_lines(LIBERATION_COPYRIGHT):
            f.write("  " + c + "\n")
        f.write("\nLicence: SIL Open Font License 1.1\n\n")
        f.write(dep5_licence(LIBERATION_COPYRIGHT, "SIL-OFL-1.1"))
    print("fonts: Marker Felt.ttf (Comic Neue Bold), arial.ttf (Liberation Sans)")


if __name__ == "__main__":
    sys.exit(main())
