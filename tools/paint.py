"""Small drawing kit for the game's pictures, on top of PIL.

Everything is drawn at SS times the final size and shrunk once at the end,
which gives smooth anti-aliased edges that PIL's own primitives lack.
Coordinates are final pixels, origin top-left (picture convention, y down).
"""
import math
import os

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..", "assets")

# The in-game font (Comic Neue Bold, see make_fonts.py) so labels match the
# game's own text; Cherry Bomb (OFL, Debian fonts-cherrybomb) only for the two
# big headlines, it is baked into pictures and not shipped.
FONT_TEXT = os.path.join(ASSETS, "fonts", "Marker Felt.ttf")
FONT_TITLE = "/usr/share/fonts/opentype/cherrybomb/CherryBomb-Regular.otf"

# Bell colours of the eight notes, and the cartoon outline colour.
RED = (232, 62, 58)
ORANGE = (247, 140, 28)
YELLOW = (246, 196, 0)
GREEN = (66, 178, 72)
AQUA = (0, 178, 196)
BLUE = (56, 126, 218)
VIOLET = (138, 86, 206)
PINK = (236, 98, 166)
INK = (52, 38, 62)
WHITE = (255, 255, 255)

_fonts = {}


def font(path, px):
    key = (path, px)
    if key not in _fonts:
        # BASIC layout: no dependence on whether libraqm is installed.
        _fonts[key] = ImageFont.truetype(path, px, layout_engine=ImageFont.Layout.BASIC)
    return _fonts[key]


def shade(c, k):
    """k < 1 darkens, k > 1 lightens towards white."""
    if k <= 1:
        return tuple(int(round(v * k)) for v in c[:3])
    t = k - 1
    return tuple(int(round(v + (255 - v) * t)) for v in c[:3])


def star_points(cx, cy, r, inner=0.48, n=5, rot=-90.0):
    pts = []
    for i in range(2 * n):
        rr = r if i % 2 == 0 else r * inner
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


class Pic:
    def __init__(self, w, h, ss=4, bg=(0, 0, 0, 0)):
        self.w, self.h, self.ss = w, h, ss
        self.im = Image.new("RGBA", (w * ss, h * ss), bg)

    # ---- masks (mode "L", supersampled) ----
    def blank(self):
        return Image.new("L", self.im.size, 0)

    def _s(self, v):
        return v * self.ss

    def rrect(self, box, r, grow=0.0):
        m = self.blank()
        x0, y0, x1, y1 = box
        s = self.ss
        ImageDraw.Draw(m).rounded_rectangle(
            [(x0 - grow) * s, (y0 - grow) * s, (x1 + grow) * s - 1, (y1 + grow) * s - 1],
            radius=max(0.0, r + grow) * s, fill=255)
        return m

    def ellipse(self, box, grow=0.0):
        m = self.blank()
        x0, y0, x1, y1 = box
        s = self.ss
        ImageDraw.Draw(m).ellipse(
            [(x0 - grow) * s, (y0 - grow) * s, (x1 + grow) * s - 1, (y1 + grow) * s - 1], fill=255)
        return m

    def circle(self, cx, cy, r, grow=0.0):
        return self.ellipse((cx - r, cy - r, cx + r, cy + r), grow)

    def poly(self, pts, grow=0.0):
        m = self.blank()
        s = self.ss
        p = [(x * s, y * s) for x, y in pts]
        d = ImageDraw.Draw(m)
        d.polygon(p, fill=255)
        if grow > 0:
            w = int(round(2 * grow * s))
            d.line(p + [p[0]], fill=255, width=w, joint="curve")
            for x, y in p:
                d.ellipse([x - w / 2, y - w / 2, x + w / 2, y + w / 2], fill=255)
        return m

    def line(self, pts, width, round_caps=True):
        m = self.blank()
        s = self.ss
        p = [(x * s, y * s) for x, y in pts]
        w = width * s
        d = ImageDraw.Draw(m)
        d.line(p, fill=255, width=int(round(w)), joint="curve")
        if round_caps:
            for x, y in (p[0], p[-1]):
                d.ellipse([x - w / 2, y - w / 2, x + w / 2, y + w / 2], fill=255)
        return m

    def arc(self, box, start, end, width):
        m = self.blank()
        x0, y0, x1, y1 = box
        s = self.ss
        ImageDraw.Draw(m).arc([x0 * s, y0 * s, x1 * s, y1 * s], start, end, fill=255,
                              width=int(round(width * s)))
        return m

    def text(self, xy, s, path, px, grow=0.0, anchor="mm"):
        m = self.blank()
        f = font(path, int(round(px * self.ss)))
        ImageDraw.Draw(m).text((xy[0] * self.ss, xy[1] * self.ss), s, font=f, fill=255,
                               anchor=anchor, stroke_width=int(round(grow * self.ss)),
                               stroke_fill=255)
        return m

    def text_width(self, s, path, px):
        f = font(path, int(round(px * self.ss)))
        x0, _, x1, _ = f.getbbox(s)
        return (x1 - x0) / self.ss

    # ---- mask algebra ----
    @staticmethod
    def union(*ms):
        out = ms[0]
        for m in ms[1:]:
            out = ImageChops.lighter(out, m)
        return out

    @staticmethod
    def inter(a, b):
        return ImageChops.multiply(a, b)

    @staticmethod
    def minus(a, b):
        return ImageChops.subtract(a, b)

    @staticmethod
    def fill_holes(m):
        """The mask with every enclosed hole filled (letters' counters)."""
        b = m.point(lambda v: 255 if v >= 128 else 0)
        ImageDraw.floodfill(b, (0, 0), 128)
        return ImageChops.lighter(m, b.point(lambda v: 255 if v == 0 else 0))

    def shift(self, m, dx, dy):
        return ImageChops.offset(m, int(round(dx * self.ss)), int(round(dy * self.ss)))

    def blur(self, m, radius):
        return m.filter(ImageFilter.GaussianBlur(radius * self.ss))

    # ---- paints (full-size RGBA images) ----
    def vgrad(self, c0, c1, y0=0.0, y1=None):
        y1 = self.h if y1 is None else y1
        H, W = self.im.size[1], self.im.size[0]
        ys = (np.arange(H) + 0.5) / self.ss
        t = np.clip((ys - y0) / max(1e-6, (y1 - y0)), 0, 1)[:, None]
        return self._from_t(t, c0, c1, (H, W))

    def hgrad(self, c0, c1, x0=0.0, x1=None):
        x1 = self.w if x1 is None else x1
        H, W = self.im.size[1], self.im.size[0]
        xs = (np.arange(W) + 0.5) / self.ss
        t = np.clip((xs - x0) / max(1e-6, (x1 - x0)), 0, 1)[None, :]
        return self._from_t(t, c0, c1, (H, W))

    def rgrad(self, cx, cy, r, c0, c1):
        H, W = self.im.size[1], self.im.size[0]
        ys = (np.arange(H) + 0.5) / self.ss
        xs = (np.arange(W) + 0.5) / self.ss
        d = np.sqrt((xs[None, :] - cx) ** 2 + (ys[:, None] - cy) ** 2)
        t = np.clip(d / r, 0, 1)
        return self._from_t(t, c0, c1, (H, W))

    @staticmethod
    def _from_t(t, c0, c1, shape):
        c0 = np.array(tuple(c0) + ((255,) if len(c0) == 3 else ()), dtype=np.float64)
        c1 = np.array(tuple(c1) + ((255,) if len(c1) == 3 else ()), dtype=np.float64)
        t = np.broadcast_to(t, shape)[..., None]
        a = c0 + (c1 - c0) * t
        return Image.fromarray(np.clip(np.round(a), 0, 255).astype(np.uint8), "RGBA")

    # ---- compositing ----
    def paint(self, mask, paint, alpha=1.0):
        if isinstance(paint, Image.Image):
            layer = paint.copy()
        else:
            c = tuple(paint) + ((255,) if len(paint) == 3 else ())
            layer = Image.new("RGBA", self.im.size, c)
        a = layer.getchannel("A")
        a = ImageChops.multiply(a, mask)
        if alpha < 1.0:
            a = a.point(lambda v: int(round(v * alpha)))
        layer.putalpha(a)
        self.im = Image.alpha_composite(self.im, layer)

    def shape(self, mask_fn, fill, outline=None, width=0.0):
        """Outlined shape: mask_fn(grow) builds the mask grown by `grow` px."""
        if outline is not None and width > 0:
            self.paint(mask_fn(width), outline)
        self.paint(mask_fn(0.0), fill)

    def shadow(self, mask, dx=0.0, dy=3.0, radius=3.0, colour=(0, 0, 0), alpha=0.35):
        self.paint(self.blur(self.shift(mask, dx, dy), radius), colour, alpha)

    def paste(self, other, x, y):
        """Composite another Pic (same ss) with its top-left at (x, y)."""
        layer = Image.new("RGBA", self.im.size, (0, 0, 0, 0))
        layer.paste(other.im, (int(round(x * self.ss)), int(round(y * self.ss))))
        self.im = Image.alpha_composite(self.im, layer)

    def final(self):
        # Premultiplied shrink, so transparent edges do not turn dark.
        small = self.im.convert("RGBa").resize((self.w, self.h), Image.LANCZOS, reducing_gap=None)
        return small.convert("RGBA")

    def save(self, rel, quality=90):
        path = os.path.join(ASSETS, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        img = self.final()
        if rel.endswith(".jpg"):
            img.convert("RGB").save(path, "JPEG", quality=quality, optimize=True,
                                    subsampling=2)
        else:
            img.save(path, "PNG", optimize=True)
        return img


# ---- reusable motifs ----

def music_note(p, cx, cy, size, colour, outline=INK, width=2.0, double=False):
    """An eighth note (or two beamed ones) whose bounding box is about
    size x size, centred on (cx, cy)."""
    def masks(grow):
        ms = []
        head_w, head_h = size * 0.42, size * 0.30
        stem_w = max(1.5, size * 0.09)
        if double:
            heads = [(cx - size * 0.28, cy + size * 0.32), (cx + size * 0.30, cy + size * 0.24)]
        else:
            heads = [(cx - size * 0.12, cy + size * 0.30)]
        tops = []
        for hx, hy in heads:
            ms.append(p.ellipse((hx - head_w / 2, hy - head_h / 2, hx + head_w / 2, hy + head_h / 2), grow))
            sx = hx + head_w / 2 - stem_w / 2
            top = hy - size * 0.78
            ms.append(p.rrect((sx - stem_w / 2, top, sx + stem_w / 2, hy), stem_w / 2, grow))
            tops.append((sx, top))
        if double:
            (x0, y0), (x1, y1) = tops
            bw = size * 0.16
            ms.append(p.poly([(x0 - stem_w / 2, y0), (x1 + stem_w / 2, y1),
                              (x1 + stem_w / 2, y1 + bw), (x0 - stem_w / 2, y0 + bw)], grow))
        else:
            sx, top = tops[0]
            ms.append(p.line([(sx, top + size * 0.02), (sx + size * 0.30, top + size * 0.28),
                              (sx + size * 0.22, top + size * 0.52)], max(1.5, size * 0.10) + 2 * grow))
        return Pic.union(*ms)
    if outline is not None:
        p.paint(masks(width), outline)
    p.paint(masks(0.0), colour)


def star(p, cx, cy, r, fill, outline=INK, width=2.0, inner=0.48, rot=-90.0):
    pts = star_points(cx, cy, r, inner, 5, rot)
    p.shape(lambda g: p.poly(pts, g), fill, outline, width)


def cloud(p, cx, cy, w, colour=(255, 255, 255), alpha=1.0):
    h = w * 0.42
    ms = [p.ellipse((cx - w / 2, cy - h * 0.1, cx + w / 2, cy + h * 0.5)),
          p.circle(cx - w * 0.18, cy, h * 0.45),
          p.circle(cx + w * 0.12, cy - h * 0.15, h * 0.6)]
    p.paint(Pic.union(*ms), colour, alpha)


def noise(shape, seed, scale):
    """Smooth deterministic noise in 0..1 (bilinear up-scaled random grid)."""
    rs = np.random.RandomState(seed)
    gh, gw = max(2, shape[0] // scale + 2), max(2, shape[1] // scale + 2)
    grid = rs.rand(gh, gw)
    img = Image.fromarray((grid * 255).astype(np.uint8), "L").resize(
        (shape[1], shape[0]), Image.BICUBIC)
    return np.asarray(img, dtype=np.float64) / 255.0
