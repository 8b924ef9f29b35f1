#!/usr/bin/python3
"""Composes a contact sheet of all pictures and mock-ups of the screens, the
way the game places them, into /tmp/assets_preview/ (nothing under assets/).
Used to look at the assets as a person would before they ship.
"""
import glob
import json
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
A = os.path.join(HERE, "..", "assets")
OUT = "/tmp/assets_preview"
W, H = 960, 640
FONT = os.path.join(A, "fonts", "Marker Felt.ttf")
ARIAL = os.path.join(A, "fonts", "arial.ttf")

sys.path.insert(0, HERE)
import make_pictures as mp  # noqa: E402


def load(rel):
    return Image.open(os.path.join(A, rel)).convert("RGBA")


class Screen:
    def __init__(self, bg):
        self.im = Image.new("RGBA", (W, H), (0, 0, 0, 255))
        self.put(bg, W / 2, H / 2)

    def put(self, rel, x, y, sx=1.0, sy=None):
        """Centre of the picture at design (x, y), y up."""
        sy = sx if sy is None else sy
        img = load(rel) if isinstance(rel, str) else rel
        if sx != 1.0 or sy != 1.0:
            img = img.resize((round(img.width * sx), round(img.height * sy)), Image.BILINEAR)
        left = round(x - img.width / 2)
        top = round(H - y - img.height / 2)
        layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
        layer.paste(img, (left, top))
        self.im = Image.alpha_composite(self.im, layer)

    def text(self, x, y, s, px, colour, path=FONT):
        d = ImageDraw.Draw(self.im)
        d.text((x, H - y), s, font=ImageFont.truetype(path, px), fill=colour, anchor="mm")

    def save(self, name):
        os.makedirs(OUT, exist_ok=True)
        self.im.convert("RGB").save(os.path.join(OUT, name))


def keyboard(s, lesson, lit_white=None, lit_black=None, held_black=None):
    wy = mp.LESSON_WHITE_Y if lesson else mp.FREE_WHITE_Y
    by = mp.LESSON_BLACK_Y if lesson else mp.FREE_BLACK_Y
    bg_w, bg_h = Image.open(os.path.join(A, "note/key_bg.png")).size
    s.put("note/key_bg.png", W / 2, H / 2 - bg_h / 2 + 50 + (0 if lesson else 100), 1.5)
    for k in range(1, 9):
        s.put("note/key_yellow.png" if k == lit_white else "note/key_white.png", mp.white_x(k), wy)
    for name in mp.BLACK_X:
        pic = "note/key_black.png"
        if name == lit_black:
            pic = "note/key_yellowS.png"
        elif name == held_black:
            pic = "note/key_blackS.png"
        s.put(pic, mp.black_x(name), by)
    ny = H / 4 if lesson else 210
    for key, _, _ in mp.NAMES:
        rel = "note/note_%s.png" % key
        nw = Image.open(os.path.join(A, rel)).width
        s.put(rel, mp.NAME_X[key](nw), ny)


def page(s, rel, lit=()):
    doc = json.load(open(os.path.join(A, rel)))
    root = doc["root"]
    top = H - root["size"]["height"]
    for c in root["children"]:
        n = int(c["name"].split("_")[1])
        pic = "note/ball_y.png" if n in lit else c["picture"]
        s.put(pic, c["position"]["x"], top + c["position"]["y"])


def lesson(rel_page, lit_ball, lit_white, title, name, lit_black=None):
    s = Screen("note/bg.jpg")
    nb = load("note/note_bg.png")
    s.put(nb, W / 2, H - nb.height / 2)
    keyboard(s, True, lit_white=lit_white, lit_black=lit_black)
    b = load("button/songs.png")
    s.put("button/songs.png", 2 * b.width, 40, 1.5)
    s.put("button/hear.png", 5 * b.width - 40, 40, 1.5)
    s.put("button/freeplay.png", 7 * b.width + 30, 40, 1.5)
    page(s, rel_page, lit=(lit_ball,))
    s.text(W / 2, 580, title, 30, (51, 102, 153))
    s.save(name)


def main_menu():
    s = Screen("note/menu_bg.png")
    b = load("button/songMenu_btN.png")
    s.put(b, W / 2 - b.width / 2, 190)
    s.put("button/freeMenu_btN.png", W / 2 + b.width / 2, 190)
    s.put("button/email_1.png", 770, 70)
    s.save("screen_menu.png")


def song_list():
    s = Screen("note/menuSelect_bg.jpg")
    s.put("button/home_1.png", 70, 534, 0.8)
    titles = ["Mary Had a Little Lamb", "Twinkle Twinkle Little Star", "Baa Baa Black Sheep",
              "Alphabet Song", "Itsy Bitsy Spider", "Happy Birthday to You", "This Old Man",
              "Jingle Bells", "London Bridge", "Old MacDonald Had a Farm"]
    spots = [(170, 430), (480, 430), (790, 430), (260, 330), (700, 330), (170, 230), (480, 230),
             (790, 230), (260, 130), (700, 130)]
    for i, ((x, y), t) in enumerate(zip(spots, titles)):
        s.put("button/wordS.png" if i == 3 else "button/word.png", x, y, 1.0, 1.2)
        s.text(x, y, t, 22, (51, 102, 153))
    s.save("screen_songs.png")


def free_piano():
    s = Screen("note/freePlay_bg.jpg")
    keyboard(s, False, lit_white=5, held_black="C#")
    s.put("button/songMenu_btN.png", 480, 50, 0.8)
    s.save("screen_free.png")


def finished():
    s = Screen("note/another_bg.png")
    s.put("button/songMenu_btN.png", 280, 96)
    s.put("button/freeMenu_btN.png", 680, 96)
    s.save("screen_done.png")


def contact_sheet():
    files = sorted(glob.glob(os.path.join(A, "note", "*.png")) + glob.glob(os.path.join(A, "note", "*.jpg")) +
                   glob.glob(os.path.join(A, "button", "*.png")))
    cell_w, pad = 240, 10
    thumbs = []
    for f in files:
        img = Image.open(f).convert("RGBA")
        scale = min(1.0, (cell_w - 2 * pad) / img.width, 200 / img.height)
        if scale < 1.0:
            img = img.resize((max(1, round(img.width * scale)), max(1, round(img.height * scale))),
                             Image.LANCZOS)
        thumbs.append((os.path.relpath(f, A), Image.open(f).size, img))
    cols = 5
    rows = []
    for i in range(0, len(thumbs), cols):
        rows.append(thumbs[i:i + cols])
    heights = [max(t[2].height for t in r) + 34 for r in rows]
    sheet = Image.new("RGBA", (cols * cell_w, sum(heights)), (255, 255, 255, 255))
    d = ImageDraw.Draw(sheet)
    f = ImageFont.truetype(ARIAL, 13)
    y = 0
    for r, h in zip(rows, heights):
        for c, (name, size, img) in enumerate(r):
            x = c * cell_w
            # Checkerboard so transparency shows.
            for cy in range(y + 4, y + h - 26, 10):
                for cx in range(x + 4, x + cell_w - 4, 10):
                    if ((cx - x) // 10 + (cy - y) // 10) % 2:
                        d.rectangle([cx, cy, cx + 9, cy + 9], fill=(225, 225, 232, 255))
            layer = Image.new("RGBA", sheet.size, (0, 0, 0, 0))
            layer.paste(img, (x + (cell_w - img.width) // 2, y + 6))
            sheet = Image.alpha_composite(sheet, layer)
            d = ImageDraw.Draw(sheet)
            d.text((x + cell_w / 2, y + h - 14), "%s %dx%d" % (name, *size), font=f, fill=(0, 0, 0, 255),
                   anchor="mm")
        y += h
    os.makedirs(OUT, exist_ok=True)
    sheet.convert("RGB").save(os.path.join(OUT, "contact_sheet.png"))


def all_pages():
    """Every score page on a lesson strip, stacked, to check the ball rows."""
    pages = sorted(glob.glob(os.path.join(A, "Piano_*", "*.ExportJson")))
    nb = load("note/note_bg.png")
    strips = []
    for rel in pages:
        s = Screen("note/bg.jpg")
        s.put(nb, W / 2, H - nb.height / 2)
        page(s, os.path.relpath(rel, A))
        s.text(W / 2, 580, os.path.relpath(rel, A), 24, (51, 102, 153), ARIAL)
        strips.append(s.im.crop((0, 0, W, 280)).resize((W // 2, 140)))
    sheet = Image.new("RGBA", (W, 140 * ((len(strips) + 1) // 2)), (255, 255, 255, 255))
    for i, st in enumerate(strips):
        sheet.paste(st, ((i % 2) * W // 2, (i // 2) * 140))
    sheet.convert("RGB").save(os.path.join(OUT, "pages.png"))


def main():
    contact_sheet()
    lesson("Piano_Lamb_1/Piano_Lamb_1.ExportJson", 0, 3, "Mary Had a Little Lamb", "screen_lesson.png")
    # Itsy Bitsy Spider, ball 14 is the first A#.
    lesson("Piano_Spider_1/Piano_Lamb_1.ExportJson", 14, None, "Itsy Bitsy Spider",
           "screen_lesson_black.png", lit_black="A#")
    main_menu()
    song_list()
    free_piano()
    finished()
    all_pages()
    print("previews in %s" % OUT)


if __name__ == "__main__":
    sys.exit(main())
