#!/usr/bin/env python3
"""Draws the demo edition's skin: the launcher's background and buttons, the
panels, the main window's title bar and items, the loading animation and the
program icon, all with real per-pixel alpha (rounded corners, soft shadows,
glows). Writes the pictures and a resource list (see tools/mkres.py) naming
each one as the built-in launcher script does.

    draw_skins.py OUT_DIR [--title TEXT] [--version TEXT] [--demo]

The output depends only on this script and the fonts, so it is drawn again
only when one of them changes.
"""
import argparse
import math
import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
LATIN_BOLD = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
LATIN = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"

GOLD = (222, 186, 110)
GOLD_DARK = (128, 97, 66)  # the main window's border colour 0x806142
NAVY_TOP = (30, 40, 86)
NAVY_BOTTOM = (10, 13, 32)
INK = (8, 10, 24)

SUPER = 4  # supersampling for smooth edges


def font(path, size):
    return ImageFont.truetype(path, size)


# Faces tried in turn for a character the first lacks (Latin letters of other
# scripts, symbols): no box is drawn in place of a letter some face has.
FALLBACK_FONTS = [CJK_FONT, LATIN, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]


class Fallback:
    """A face that draws each character with the first font that has it."""

    def __init__(self, path, size):
        paths = [path] + [p for p in FALLBACK_FONTS if p != path and os.path.exists(p)]
        self.fonts = [font(p, size) for p in paths]
        self.size = size
        self._missing = [bytes(f.getmask("\U0010FFFD")) for f in self.fonts]
        self._cache = {}

    def font_for(self, ch):
        if ch not in self._cache:
            self._cache[ch] = self.fonts[0]
            if not ch.isspace():
                for f, missing in zip(self.fonts, self._missing):
                    if bytes(f.getmask(ch)) != missing:
                        self._cache[ch] = f
                        break
        return self._cache[ch]

    def runs(self, text):
        out = []
        for ch in text:
            f = self.font_for(ch)
            if out and out[-1][1] is f:
                out[-1][0] += ch
            else:
                out.append([ch, f])
        return out

    def getlength(self, text):
        return sum(f.getlength(run) for run, f in self.runs(text))


def cjk(size):
    return Fallback(CJK_FONT, size)


def fitted(text, width, size, smallest):
    """The largest face from size down to smallest in which text is at most
    width wide, and the lines to draw: one, or two when even the smallest is
    too wide (split near the middle, at a blank when there is one)."""
    for s in range(size, smallest - 1, -2):
        face = cjk(s)
        if face.getlength(text) <= width:
            return face, [text]
    half = len(text) // 2
    blanks = [i for i, ch in enumerate(text) if ch == " "]
    cut = min(blanks, key=lambda i: abs(i - half)) if blanks else half
    lines = [text[:cut].strip(), text[cut:].strip()]
    for s in range(min(size, 56), 11, -2):
        face = cjk(s)
        if all(face.getlength(line) <= width for line in lines):
            return face, lines
    return cjk(12), lines


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def with_alpha(colour, alpha):
    return tuple(colour[:3]) + (alpha,)


def gradient(size, top, bottom):
    """Vertical gradient, RGBA."""
    w, h = size
    column = Image.new("RGBA", (1, h))
    for y in range(h):
        t = y / max(1, h - 1)
        c = mix(top, bottom, t)
        column.putpixel((0, y), c if len(c) == 4 else c + (255,))
    return column.resize((w, h))


def hgradient(size, left, right):
    w, h = size
    row = Image.new("RGBA", (w, 1))
    for x in range(w):
        c = mix(left, right, x / max(1, w - 1))
        row.putpixel((x, 0), c if len(c) == 4 else c + (255,))
    return row.resize((w, h))


def rounded_mask(size, box, radius):
    """An anti-aliased mask of a rounded rectangle inside an image of size."""
    w, h = size
    big = Image.new("L", (w * SUPER, h * SUPER), 0)
    x0, y0, x1, y1 = box
    ImageDraw.Draw(big).rounded_rectangle(
        (x0 * SUPER, y0 * SUPER, x1 * SUPER - 1, y1 * SUPER - 1), radius * SUPER, fill=255)
    return big.resize((w, h), Image.LANCZOS)


def ellipse_mask(size, box):
    w, h = size
    big = Image.new("L", (w * SUPER, h * SUPER), 0)
    x0, y0, x1, y1 = box
    ImageDraw.Draw(big).ellipse((x0 * SUPER, y0 * SUPER, x1 * SUPER - 1, y1 * SUPER - 1), fill=255)
    return big.resize((w, h), Image.LANCZOS)


def polygon_mask(size, points):
    w, h = size
    big = Image.new("L", (w * SUPER, h * SUPER), 0)
    ImageDraw.Draw(big).polygon([(x * SUPER, y * SUPER) for x, y in points], fill=255)
    return big.resize((w, h), Image.LANCZOS)


def scale_mask(mask, factor):
    return mask.point(lambda v: int(v * factor))


def fill(canvas, mask, paint):
    """Paints paint (a colour or an RGBA image of canvas size) through mask."""
    if isinstance(paint, tuple):
        layer = Image.new("RGBA", canvas.size, paint if len(paint) == 4 else paint + (255,))
    else:
        layer = paint.copy()
    alpha = ImageChops.multiply(layer.getchannel("A"), mask)
    layer.putalpha(alpha)
    canvas.alpha_composite(layer)


def shadow(canvas, mask, offset=(0, 6), blur=10, opacity=0.65, colour=(0, 0, 0)):
    m = Image.new("L", canvas.size, 0)
    m.paste(mask, offset)
    m = m.filter(ImageFilter.GaussianBlur(blur))
    fill(canvas, scale_mask(m, opacity), colour)


def glow(canvas, mask, blur, colour, opacity):
    fill(canvas, scale_mask(mask.filter(ImageFilter.GaussianBlur(blur)), opacity), colour)


def outline_mask(size, box, radius, width):
    outer = rounded_mask(size, box, radius)
    x0, y0, x1, y1 = box
    inner = rounded_mask(size, (x0 + width, y0 + width, x1 - width, y1 - width), max(0, radius - width))
    return ImageChops.subtract(outer, inner)


def clouds(size, seed, scale=16):
    """Soft deterministic noise, L."""
    rng = random.Random(seed)
    w, h = size
    sw, sh = max(2, w // scale), max(2, h // scale)
    small = Image.new("L", (sw, sh))
    small.putdata([rng.randrange(256) for _ in range(sw * sh)])
    return small.resize((w, h), Image.BICUBIC).filter(ImageFilter.GaussianBlur(scale / 3))


def text_mask(size, xy, text, typeface, anchor="la"):
    m = Image.new("L", size, 0)
    draw = ImageDraw.Draw(m)
    if not isinstance(typeface, Fallback):
        draw.text(xy, text, font=typeface, fill=255, anchor=anchor)
        return m
    x, y = xy
    total = typeface.getlength(text)
    x -= {"l": 0, "m": total / 2, "r": total}[anchor[0]]
    for run, f in typeface.runs(text):
        draw.text((x, y), run, font=f, fill=255, anchor="l" + anchor[1])
        x += f.getlength(run)
    return m


def draw_text(canvas, xy, text, typeface, colour, anchor="la", shadow_colour=(0, 0, 0), shadow_alpha=0.7):
    m = text_mask(canvas.size, xy, text, typeface, anchor)
    if shadow_alpha:
        s = Image.new("L", canvas.size, 0)
        s.paste(m, (1, 1))
        fill(canvas, scale_mask(s.filter(ImageFilter.GaussianBlur(1)), shadow_alpha), shadow_colour)
    fill(canvas, m, colour)


def gold_text(canvas, xy, text, typeface, anchor="la", glow_colour=(255, 170, 60)):
    """Big title lettering: outer glow, dark outline, gold gradient face."""
    m = text_mask(canvas.size, xy, text, typeface, anchor)
    glow(canvas, m, 14, glow_colour, 0.55)
    fill(canvas, m.filter(ImageFilter.MaxFilter(7)), (40, 20, 8))
    box = m.getbbox() or (0, 0, 1, 1)
    face = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    g = gradient((canvas.size[0], box[3] - box[1]), (255, 244, 200), (196, 124, 40))
    face.paste(g, (0, box[1]))
    fill(canvas, m, face)
    # A thin light edge along the top of the letters.
    top = ImageChops.subtract(m, ImageChops.offset(m, 0, 2))
    fill(canvas, scale_mask(top, 0.6), (255, 255, 235))


# ---- buttons -----------------------------------------------------------------

STATE_LIGHT = {"normal": 0.0, "hover": 0.35, "pressed": -0.25}


def glossy(size, box, radius, base, state, border=GOLD, glow_colour=None):
    """A glass button face with per-pixel alpha. box is the face inside size."""
    canvas = Image.new("RGBA", size, (0, 0, 0, 0))
    light = STATE_LIGHT[state]
    top = mix(base, (255, 255, 255), 0.35 + max(0, light)) if light >= 0 else mix(base, (0, 0, 0), -light)
    bottom = mix(base, (0, 0, 0), 0.45) if light >= 0 else mix(base, (0, 0, 0), 0.6)
    mask = rounded_mask(size, box, radius)
    if state == "hover" and glow_colour:
        glow(canvas, mask, 4, glow_colour, 0.9)
    else:
        shadow(canvas, mask, (0, 1), 2, 0.6)
    face = Image.new("RGBA", size, (0, 0, 0, 0))
    x0, y0, x1, y1 = box
    face.paste(gradient((x1 - x0, y1 - y0), top, bottom), (x0, y0))
    fill(canvas, mask, face)
    # The glass highlight over the upper half.
    if state != "pressed":
        hx0, hy0, hx1, hy1 = x0 + 2, y0 + 1, x1 - 2, y0 + (y1 - y0) // 2
        hi = rounded_mask(size, (hx0, hy0, hx1, hy1), max(1, radius - 2))
        sheen = Image.new("RGBA", size, (0, 0, 0, 0))
        sheen.paste(gradient((hx1 - hx0, hy1 - hy0), (255, 255, 255, 120), (255, 255, 255, 18)), (hx0, hy0))
        fill(canvas, hi, sheen)
    edge = border if state != "pressed" else mix(border, (0, 0, 0), 0.35)
    fill(canvas, outline_mask(size, box, radius, 1), edge)
    return canvas


def label_button(w, h, text, base, state, size=15, radius=6, glow_colour=(255, 200, 90)):
    img = glossy((w, h), (2, 2, w - 2, h - 2), radius, base, state, glow_colour=glow_colour)
    dy = 1 if state == "pressed" else 0
    colour = (255, 248, 225) if state != "pressed" else (230, 214, 180)
    draw_text(img, (w / 2, h / 2 + dy), text, cjk(size), colour, anchor="mm")
    return img


def round_button(w, h, radius, glyph, state, base, hover_glow):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    cx, cy = w / 2, h / 2
    box = (int(cx - radius), int(cy - radius), int(cx + radius), int(cy + radius))
    mask = ellipse_mask((w, h), box)
    if state == "hover":
        glow(img, mask, 5, hover_glow, 1.0)
    else:
        shadow(img, mask, (0, 2), 3, 0.7)
    light = STATE_LIGHT[state]
    top = mix(base, (255, 255, 255), 0.3 + max(0, light)) if light >= 0 else mix(base, (0, 0, 0), -light)
    bottom = mix(base, (0, 0, 0), 0.5)
    face = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    face.paste(gradient((box[2] - box[0], box[3] - box[1]), top, bottom), (box[0], box[1]))
    fill(img, mask, face)
    ring = ImageChops.subtract(mask, ellipse_mask((w, h), (box[0] + 2, box[1] + 2, box[2] - 2, box[3] - 2)))
    fill(img, ring, GOLD if state != "pressed" else GOLD_DARK)
    hi = ellipse_mask((w, h), (box[0] + 4, box[1] + 2, box[2] - 4, int(cy)))
    fill(img, scale_mask(hi, 0.35), (255, 255, 255))
    g = Image.new("L", (w * SUPER, h * SUPER), 0)
    d = ImageDraw.Draw(g)
    s = radius * 0.42 * SUPER
    c = (cx * SUPER, cy * SUPER + (SUPER if state == "pressed" else 0))
    lw = int(2.6 * SUPER)
    if glyph == "x":
        d.line((c[0] - s, c[1] - s, c[0] + s, c[1] + s), fill=255, width=lw)
        d.line((c[0] - s, c[1] + s, c[0] + s, c[1] - s), fill=255, width=lw)
    else:
        d.line((c[0] - s, c[1], c[0] + s, c[1]), fill=255, width=lw)
    fill(img, g.resize((w, h), Image.LANCZOS), (255, 250, 235))
    return img


def caption_button(w, h, glyph, state, danger=False):
    """Small title-bar caption buttons."""
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    if state != "normal":
        base = (200, 50, 40) if danger else (90, 110, 190)
        if state == "pressed":
            base = mix(base, (0, 0, 0), 0.35)
        m = rounded_mask((w, h), (1, 1, w - 1, h - 1), 4)
        face = gradient((w, h), mix(base, (255, 255, 255), 0.25), mix(base, (0, 0, 0), 0.3))
        fill(img, m, face)
    g = Image.new("L", (w * SUPER, h * SUPER), 0)
    d = ImageDraw.Draw(g)
    cx, cy = w * SUPER / 2, h * SUPER / 2 + (SUPER if state == "pressed" else 0)
    s = 5 * SUPER
    lw = int(1.6 * SUPER)
    if glyph == "min":
        d.line((cx - s, cy + s * 0.6, cx + s, cy + s * 0.6), fill=255, width=lw)
    elif glyph == "max":
        d.rectangle((cx - s, cy - s * 0.8, cx + s, cy + s * 0.8), outline=255, width=lw)
    elif glyph == "restore":
        o = 2 * SUPER
        d.rectangle((cx - s + o, cy - s * 0.8 - o, cx + s + o, cy + s * 0.8 - o), outline=255, width=lw)
        d.rectangle((cx - s, cy - s * 0.8, cx + s, cy + s * 0.8), fill=0, outline=255, width=lw)
    elif glyph == "close":
        d.line((cx - s, cy - s, cx + s, cy + s), fill=255, width=lw)
        d.line((cx - s, cy + s, cx + s, cy - s), fill=255, width=lw)
    elif glyph == "tray":
        d.line((cx - s, cy + s, cx + s, cy + s), fill=255, width=lw)
        d.polygon([(cx - s * 0.6, cy - s * 0.6), (cx + s * 0.6, cy - s * 0.6), (cx, cy + s * 0.3)], fill=255)
    colour = (255, 255, 255) if state != "normal" else (226, 208, 170)
    fill(img, g.resize((w, h), Image.LANCZOS), colour)
    return img


def icon_glyph(kind, size, colour):
    """Small line icons for the title-bar items, drawn as a mask."""
    n = size * SUPER
    g = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(g)
    u = n / 22.0
    lw = int(1.8 * u)
    if kind == "im":
        d.rounded_rectangle((3 * u, 4 * u, 19 * u, 15 * u), 4 * u, outline=255, width=lw)
        d.polygon([(7 * u, 14 * u), (7 * u, 19 * u), (11 * u, 14 * u)], fill=255)
        for x in (7.5, 11, 14.5):
            d.ellipse(((x - 1.2) * u, 8.3 * u, (x + 1.2) * u, 10.7 * u), fill=255)
    elif kind == "refresh":
        d.arc((4 * u, 4 * u, 18 * u, 18 * u), 40, 330, fill=255, width=lw)
        d.polygon([(15 * u, 2.5 * u), (19.5 * u, 7.5 * u), (13.5 * u, 8.5 * u)], fill=255)
    elif kind == "web":
        d.ellipse((3 * u, 3 * u, 19 * u, 19 * u), outline=255, width=lw)
        d.ellipse((7.5 * u, 3 * u, 14.5 * u, 19 * u), outline=255, width=int(1.3 * u))
        d.line((3 * u, 11 * u, 19 * u, 11 * u), fill=255, width=int(1.3 * u))
    elif kind == "bbs":
        d.rounded_rectangle((2 * u, 3 * u, 14 * u, 12 * u), 3 * u, outline=255, width=lw)
        d.rounded_rectangle((8 * u, 9 * u, 20 * u, 18 * u), 3 * u, fill=0, outline=255, width=lw)
    elif kind == "boss":
        d.ellipse((3 * u, 6 * u, 11 * u, 14 * u), outline=255, width=lw)
        d.line((11 * u, 10 * u, 19 * u, 10 * u), fill=255, width=lw)
        d.line((16 * u, 10 * u, 16 * u, 14 * u), fill=255, width=lw)
        d.line((19 * u, 10 * u, 19 * u, 13 * u), fill=255, width=lw)
    elif kind == "user":
        d.ellipse((7 * u, 3 * u, 15 * u, 11 * u), fill=255)
        d.pieslice((3 * u, 12 * u, 19 * u, 28 * u), 180, 360, fill=255)
    elif kind == "drop":
        d.ellipse((2 * u, 2 * u, 20 * u, 20 * u), outline=255, width=int(1.4 * u))
        d.polygon([(6.5 * u, 9 * u), (15.5 * u, 9 * u), (11 * u, 14 * u)], fill=255)
    m = g.resize((size, size), Image.LANCZOS)
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    fill(img, m, colour)
    return img


def item_icon(kind, state, size=22):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    if state == "hover":
        halo = ellipse_mask((size, size), (4, 4, size - 4, size - 4))
        fill(img, scale_mask(halo.filter(ImageFilter.GaussianBlur(2.5)), 0.6), (255, 190, 90))
    colour = (255, 236, 190) if state == "hover" else (206, 176, 112)
    if state == "pressed":
        colour = (170, 140, 90)
    glyph = icon_glyph(kind, size, colour)
    img.alpha_composite(glyph)
    return img


# ---- scenery -----------------------------------------------------------------

def mountains(size, seed, base_y, amplitude, colour):
    """A ridge line by midpoint displacement: big shapes, small detail."""
    rng = random.Random(seed)
    w, h = size
    ridge = [base_y - amplitude * rng.uniform(0.2, 0.9), base_y - amplitude * rng.uniform(0.2, 0.9)]
    spread = amplitude
    while len(ridge) < 129:
        refined = []
        for a, b in zip(ridge, ridge[1:]):
            refined += [a, (a + b) / 2 + rng.uniform(-spread, spread) * 0.5]
        ridge = refined + [ridge[-1]]
        spread *= 0.55
    points = [(0, h)] + [(w * i / (len(ridge) - 1), y) for i, y in enumerate(ridge)] + [(w, h)]
    return polygon_mask(size, points), colour


def painted_scene(w, h):
    """A dusk landscape: sky, a low sun, mountain ranges, a castle, mist."""
    scene = gradient((w, h), (24, 34, 92), (236, 150, 90))
    sky = scene.copy()
    sky.paste(gradient((w, int(h * 0.62)), (18, 26, 78), (240, 160, 96)), (0, 0))
    scene = sky
    stars = Image.new("L", (w, h), 0)
    rng = random.Random(7)
    d = ImageDraw.Draw(stars)
    for _ in range(70):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.35)
        r = rng.uniform(0.4, 1.3)
        d.ellipse((x - r, y - r, x + r, y + r), fill=int(rng.uniform(90, 220)))
    fill(scene, stars, (255, 250, 230))
    sun = ellipse_mask((w, h), (w * 0.52, h * 0.44, w * 0.78, h * 0.60))
    glow(scene, sun, 40, (255, 200, 120), 0.9)
    fill(scene, sun, (255, 228, 170))
    ranges = [
        (11, h * 0.62, 90, (92, 70, 120)),
        (23, h * 0.70, 80, (58, 48, 96)),
        (37, h * 0.80, 70, (34, 30, 70)),
    ]
    for i, (seed, base, amp, colour) in enumerate(ranges):
        m, c = mountains((w, h), seed, base, amp, colour)
        fill(scene, m, c)
        mist = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mist).rectangle((0, base - 10, w, base + 26), fill=110)
        fill(scene, scale_mask(mist.filter(ImageFilter.GaussianBlur(14)), 0.35 - i * 0.08), (255, 220, 200))
    # A castle on the nearest ridge.
    cx, cy = w * 0.30, h * 0.70
    parts = [
        (cx - 36, cy - 40, cx + 36, cy + 30),
        (cx - 48, cy - 70, cx - 28, cy + 30),
        (cx + 28, cy - 62, cx + 46, cy + 30),
        (cx - 10, cy - 98, cx + 10, cy - 20),
    ]
    castle = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(castle)
    for box in parts:
        d.rectangle(box, fill=255)
    for x0, tip, x1 in ((cx - 52, cy - 96, cx - 24), (cx + 24, cy - 86, cx + 50), (cx - 14, cy - 128, cx + 14)):
        d.polygon([(x0, tip + 28), ((x0 + x1) / 2, tip), (x1, tip + 28)], fill=255)
    fill(scene, castle, (22, 18, 44))
    windows = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(windows)
    for x, y in ((cx - 40, cy - 52), (cx - 4, cy - 70), (cx + 34, cy - 44), (cx - 20, cy - 16), (cx + 12, cy - 16)):
        d.rectangle((x, y, x + 4, y + 7), fill=255)
    glow(scene, windows, 3, (255, 190, 90), 0.9)
    fill(scene, windows, (255, 220, 140))
    m, c = mountains((w, h), 51, h * 0.93, 40, (16, 14, 36))
    fill(scene, m, c)
    return scene


# ---- the launcher's frame window -------------------------------------------------

def launcher_background(title, version, demo):
    w, h = 1200, 780
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    panel = (14, 150, 1186, 766)
    mask = rounded_mask((w, h), panel, 20)
    shadow(img, mask, (0, 8), 12, 0.75)
    face = gradient((w, h), NAVY_TOP, NAVY_BOTTOM)
    texture = clouds((w, h), 3, 24)
    face = Image.composite(gradient((w, h), (44, 58, 120), (16, 20, 48)), face, scale_mask(texture, 0.35))
    fill(img, mask, face)
    fill(img, outline_mask((w, h), panel, 20, 2), GOLD_DARK)
    fill(img, outline_mask((w, h), (17, 153, 1183, 763), 18, 1), with_alpha(GOLD, 90))

    # The painted scene on the left.
    art = (34, 178, 424, 746)
    scene = painted_scene(art[2] - art[0], art[3] - art[1])
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    layer.paste(scene, art[:2])
    art_mask = rounded_mask((w, h), art, 14)
    fill(img, art_mask, layer)
    inner = ImageChops.subtract(art_mask, rounded_mask((w, h), (art[0] + 6, art[1] + 6, art[2] - 6, art[3] - 6), 10))
    fill(img, scale_mask(inner.filter(ImageFilter.GaussianBlur(5)), 0.5), (0, 0, 0))
    fill(img, outline_mask((w, h), art, 14, 2), GOLD)
    if demo:
        draw_text(img, (229, 700), "新 服 火 爆 开 启", cjk(24), (255, 236, 190), anchor="mm", shadow_alpha=0.9)
        draw_text(img, (229, 728), "— 与 万 千 玩 家 共 战 天 际 —", cjk(13), (230, 210, 170), anchor="mm")

    # The login panel the start page floats in.
    login = (440, 278, 1132, 660)
    lmask = rounded_mask((w, h), login, 10)
    glow(img, lmask, 10, (255, 190, 90), 0.25)
    fill(img, lmask, gradient((w, h), (14, 18, 42), (8, 10, 26)))
    fill(img, outline_mask((w, h), login, 10, 2), GOLD)
    draw_text(img, (786, 470), "正在连接登录服务器……", cjk(18), (150, 140, 120), anchor="mm", shadow_alpha=0)
    draw_text(img, (448, 240), "账号登录", cjk(22), GOLD, anchor="lm")
    # The announcement band above the buttons.
    band = rounded_mask((w, h), (440, 172, 1132, 204), 16)
    fill(img, band, hgradient((w, h), (255, 190, 90, 70), (255, 190, 90, 0)))
    draw_text(img, (550, 242), "LOGIN", font(LATIN_BOLD, 13), (170, 150, 110), anchor="lm")
    # The demo's own texts: its announcement, its notice and its name. Another
    # edition's skin carries only its title and version.
    if demo:
        draw_text(img, (456, 188), "【公告】", cjk(14), (255, 210, 120), anchor="lm")
        draw_text(img, (516, 188), "新服「天际之巅」今日 10:00 火爆开启，登录即送豪华礼包！", cjk(14), (235, 228, 210),
                  anchor="lm")
        notice = font(CJK_FONT, 12)
        draw_text(img, (448, 694), "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。", notice, (160, 160, 170),
                  shadow_alpha=0.5)
        draw_text(img, (448, 712), "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。", notice, (160, 160, 170),
                  shadow_alpha=0.5)
        draw_text(img, (1132, 742), "Zarvo Micro-Client · demo", font(LATIN, 11), (120, 120, 140), anchor="rm",
                  shadow_alpha=0)
    elif version:
        draw_text(img, (1132, 742), version, cjk(11), (120, 120, 140), anchor="rm", shadow_alpha=0)

    # The title lettering over the top edge, with a halo the desktop shows through.
    halo = ellipse_mask((w, h), (40, 10, 700, 190))
    fill(img, scale_mask(halo.filter(ImageFilter.GaussianBlur(30)), 0.45), (255, 150, 60))
    # A long title gets smaller type, then two lines, within the panel's width.
    face, lines = fitted(title, 1100, 100, 40)
    if len(lines) == 1:
        gold_text(img, (70, 96), title, face, anchor="lm")
    else:
        gold_text(img, (70, 96 - face.size * 0.55), lines[0], face, anchor="lm")
        gold_text(img, (70, 96 + face.size * 0.55), lines[1], face, anchor="lm")
    if demo:
        draw_text(img, (76, 160), "Z A R V O   O N L I N E", font(LATIN_BOLD, 18), (255, 230, 180), anchor="lm")
    return img


def launcher_buttons():
    out = {}
    base = (70, 60, 150)
    for name, text in (("web", "官方网站"), ("charge", "账号充值"), ("bbs", "游戏论坛"), ("faq", "客服中心")):
        for i, state in enumerate(("normal", "hover", "pressed"), 1):
            out[f"{name}{i}.png"] = label_button(110, 35, text, base, state)
    out["clear1.png"] = label_button(76, 29, "清理缓存", (60, 70, 110), "normal", size=13, radius=5)
    out["clear2.png"] = label_button(76, 29, "清理缓存", (60, 70, 110), "hover", size=13, radius=5)
    for i, state in enumerate(("normal", "hover", "pressed"), 1):
        out[f"close{i}.png"] = round_button(56, 45, 17, "x", state, (170, 40, 40), (255, 90, 60))
        out[f"min{i}.png"] = round_button(40, 38, 14, "-", state, (60, 70, 140), (120, 170, 255))
    return out


# ---- panels ------------------------------------------------------------------------

def panel(size, box, caption, opaque=False):
    w, h = size
    img = Image.new("RGBA", size, (12, 14, 30, 255) if opaque else (0, 0, 0, 0))
    mask = rounded_mask(size, box, 14)
    if opaque:
        fill(img, Image.new("L", size, 255), gradient(size, (26, 28, 50), (6, 8, 18)))
    shadow(img, mask, (0, 5), 8, 0.7)
    fill(img, mask, gradient(size, NAVY_TOP, NAVY_BOTTOM))
    x0, y0, x1, y1 = box
    # The caption strip: the panel's top 36 pixels.
    strip_cut = Image.new("L", size, 0)
    ImageDraw.Draw(strip_cut).rectangle((x0, y0, x1, y0 + 36), fill=255)
    strip_face = Image.new("RGBA", size, (0, 0, 0, 0))
    strip_face.paste(gradient((x1 - x0, 37), (70, 58, 120), (30, 28, 64)), (x0, y0))
    fill(img, ImageChops.multiply(mask, strip_cut), strip_face)
    line = Image.new("L", size, 0)
    ImageDraw.Draw(line).rectangle((x0 + 1, y0 + 36, x1 - 2, y0 + 36), fill=255)
    fill(img, line, with_alpha(GOLD, 160))
    fill(img, outline_mask(size, box, 14, 2), GOLD_DARK)
    emblem = ellipse_mask(size, (x0 + 12, y0 + 8, x0 + 32, y0 + 28))
    fill(img, emblem, GOLD)
    draw_text(img, (x0 + 40, y0 + 18), caption, cjk(16), (255, 240, 210), anchor="lm")
    return img


def small_close(w, h, state):
    return caption_button(w, h, "close", state, danger=True)


def panels(title):
    out = {}
    size = (554, 275)
    box = (10, 28, 544, 266)
    p1 = panel(size, box, "安装游戏插件")
    body = cjk(15)
    draw_text(p1, (48, 104), f"运行《{title}》需要先安装游戏插件。", body, (235, 228, 210))
    draw_text(p1, (48, 134), "点击“立即安装”并按提示完成，即可开始游戏。", body, (200, 196, 186))
    out["plugin1_bg.png"] = p1
    for i, state in enumerate(("normal", "hover", "pressed"), 1):
        out[f"plugin1_ok{i}.png"] = label_button(128, 31, "立即安装", (40, 120, 80), state, size=15,
                                                 glow_colour=(120, 255, 160))
    out["plugin_close1.png"] = small_close(20, 18, "normal")
    out["plugin_close2.png"] = small_close(20, 18, "hover")

    p2 = panel(size, box, "插件安装中")
    draw_text(p2, (372, 112), "请在安装程序中", body, (235, 228, 210))
    draw_text(p2, (372, 138), "完成插件安装，", body, (235, 228, 210))
    draw_text(p2, (372, 164), "然后重新启动微端。", body, (200, 196, 186))
    out["plugin2_bg.png"] = p2
    # The picture of the setup window, also a close button.
    pic = Image.new("RGBA", (356, 205), (0, 0, 0, 0))
    wbox = (40, 26, 330, 186)
    wmask = rounded_mask(pic.size, wbox, 8)
    shadow(pic, wmask, (0, 4), 6, 0.6)
    fill(pic, wmask, gradient(pic.size, (238, 238, 244), (200, 204, 216)))
    bar = Image.new("L", pic.size, 0)
    ImageDraw.Draw(bar).rectangle((wbox[0], wbox[1], wbox[2] - 1, wbox[1] + 24), fill=255)
    fill(pic, ImageChops.multiply(wmask, bar), gradient(pic.size, (70, 90, 170), (40, 56, 120)))
    draw_text(pic, (wbox[0] + 10, wbox[1] + 12), "zarvosetup.exe", font(LATIN_BOLD, 12), (255, 255, 255),
              anchor="lm", shadow_alpha=0)
    track = rounded_mask(pic.size, (70, 130, 300, 146), 8)
    fill(pic, track, (150, 156, 170))
    fill(pic, rounded_mask(pic.size, (70, 130, 210, 146), 8), gradient(pic.size, (120, 220, 130), (40, 150, 70)))
    arrow = polygon_mask(pic.size, [(170, 60), (200, 60), (200, 86), (216, 86), (185, 116), (154, 86), (170, 86)])
    fill(pic, arrow, (60, 160, 90))
    draw_text(pic, (185, 168), "正在安装…", cjk(13), (60, 60, 80), anchor="mm", shadow_alpha=0)
    out["plugin2_close.png"] = pic

    p6 = panel((550, 275), (10, 28, 540, 266), "正在更新", opaque=True)
    draw_text(p6, (48, 108), f"正在准备《{title}》的游戏资源，请稍候……", body, (235, 228, 210))
    draw_text(p6, (190, 169), "更新进度", cjk(14), (200, 196, 186), anchor="lm")
    out["copybg.png"] = p6
    filled = Image.new("RGBA", (165, 14), (0, 0, 0, 0))
    fill(filled, rounded_mask((165, 14), (0, 0, 165, 14), 7), gradient((165, 14), (255, 226, 140), (206, 120, 30)))
    fill(filled, rounded_mask((165, 14), (3, 1, 162, 6), 3), (255, 255, 255, 110))
    out["copypg1.png"] = filled
    empty = Image.new("RGBA", (165, 14), (0, 0, 0, 0))
    fill(empty, rounded_mask((165, 14), (0, 0, 165, 14), 7), gradient((165, 14), (6, 8, 18), (40, 44, 70)))
    fill(empty, outline_mask((165, 14), (0, 0, 165, 14), 7, 1), with_alpha(GOLD_DARK, 220))
    out["copypg2.png"] = empty

    boss = panel((349, 164), (0, 0, 349, 164), "老板键设置", opaque=True)
    draw_text(boss, (70, 67), "热键", cjk(14), (235, 228, 210), anchor="lm")
    draw_text(boss, (158, 110), "启用老板键", cjk(14), (235, 228, 210), anchor="lm")
    draw_text(boss, (174.5, 142), "按下热键即可隐藏或恢复游戏窗口", cjk(12), (170, 165, 150), anchor="mm")
    out["setboss_bg.png"] = boss
    out["set_ok1.png"] = label_button(70, 26, "确定", (70, 60, 150), "normal", size=14, radius=5)
    out["set_ok2.png"] = label_button(70, 26, "确定", (70, 60, 150), "hover", size=14, radius=5)
    out["set_close1.png"] = small_close(19, 19, "normal")
    out["set_close2.png"] = small_close(19, 19, "hover")
    return out


# ---- the main window's title bar ----------------------------------------------------

def title_bar():
    out = {}
    h = 52
    strip_top, strip_bottom = (44, 40, 84), (14, 14, 34)

    def strip(w, left_glow=False, right_pattern=False):
        img = gradient((w, h), strip_top, strip_bottom)
        line = Image.new("L", (w, h), 0)
        ImageDraw.Draw(line).rectangle((0, h - 2, w, h - 1), fill=255)
        fill(img, line, GOLD_DARK)
        sheen = Image.new("L", (w, h), 0)
        ImageDraw.Draw(sheen).rectangle((0, 0, w, 0), fill=255)
        fill(img, sheen, (120, 110, 170))
        if left_glow:
            g = ellipse_mask((w, h), (-20, -10, 70, 60))
            fill(img, scale_mask(g.filter(ImageFilter.GaussianBlur(12)), 0.3), (255, 170, 70))
        if right_pattern:
            p = Image.new("L", (w, h), 0)
            d = ImageDraw.Draw(p)
            for i in range(8):
                x = w - 30 - i * 26
                d.polygon([(x, h - 2), (x + 13, h - 15), (x + 26, h - 2)], outline=255)
            fill(img, scale_mask(p, 0.25), GOLD)
        return img

    out["bg_top_l.png"] = strip(240, left_glow=True)
    out["bg_top_m.png"] = strip(8)
    out["bg_top_r.png"] = strip(240, right_pattern=True)
    out["logo.png"] = emblem(32)
    for n, state in (("01", "normal"), ("02", "hover"), ("03", "pressed")):
        out[f"tray{n}.png"] = caption_button(30, 22, "tray", state)
        out[f"mini{n}.png"] = caption_button(30, 22, "min", state)
        out[f"max{n}.png"] = caption_button(30, 22, "max", state)
        out[f"restore{n}.png"] = caption_button(30, 22, "restore", state)
        out[f"gameclose{n}.png"] = caption_button(40, 22, "close", state, danger=True)
        out[f"drop{n}.png"] = item_icon("drop", state)
    out["user.png"] = item_icon("user", "normal")
    blur = Image.new("RGBA", (12, 22), (0, 0, 0, 0))
    fill(blur, Image.new("L", (12, 22), 255), gradient((12, 22), (0, 0, 0, 40), (0, 0, 0, 150)))
    out["blur.png"] = blur
    for kind, up, hover in (("im", "button_im_up.png", "button_im_hover.png"),
                            ("refresh", "button_refresh_up.png", "button_refresh_hover.png"),
                            ("web", "button_web_up.png", "button_web_hover.png"),
                            ("bbs", "button_bbs_up.png", "button_bbs_hover.png"),
                            ("boss", "BUTTON_BOSS_UP.png", "BUTTON_BOSS_hover.png")):
        out[up] = item_icon(kind, "normal")
        out[hover] = item_icon(kind, "hover")
    return out


def emblem(size):
    """The game's emblem: a gold ring around a winged star."""
    n = size * SUPER
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    ring = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(ring)
    d.ellipse((n * 0.04, n * 0.04, n * 0.96, n * 0.96), fill=255)
    fill(img, ring, (60, 30, 10))
    inner = Image.new("L", (n, n), 0)
    ImageDraw.Draw(inner).ellipse((n * 0.1, n * 0.1, n * 0.9, n * 0.9), fill=255)
    fill(img, ImageChops.subtract(ring, inner), GOLD)
    fill(img, inner, gradient((n, n), (50, 70, 150), (14, 18, 50)))
    star = Image.new("L", (n, n), 0)
    c = n / 2
    points = []
    for i in range(10):
        r = n * (0.34 if i % 2 == 0 else 0.14)
        a = -math.pi / 2 + i * math.pi / 5
        points.append((c + r * math.cos(a), c + r * math.sin(a)))
    ImageDraw.Draw(star).polygon(points, fill=255)
    fill(img, star, gradient((n, n), (255, 246, 200), (220, 140, 40)))
    return img.resize((size, size), Image.LANCZOS)


def loading_frames(size=48, count=12):
    frames = []
    for f in range(count):
        img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        for i in range(count):
            a = 2 * math.pi * i / count - math.pi / 2
            age = (f - i) % count
            strength = max(0.15, 1 - age / (count * 0.75))
            cx = size / 2 + math.cos(a) * size * 0.36
            cy = size / 2 + math.sin(a) * size * 0.36
            r = size * 0.07 * (0.7 + 0.5 * strength)
            m = ellipse_mask((size, size), (cx - r, cy - r, cx + r, cy + r))
            fill(img, m, mix((90, 80, 140), GOLD, strength))
        frames.append(img)
    return frames


def save_gif(frames, path):
    # One shared palette with index 0 transparent; edges are cut at half alpha.
    converted = []
    for frame in frames:
        rgb = Image.new("RGB", frame.size, (0, 0, 0))
        rgb.paste(frame, mask=frame.getchannel("A"))
        p = rgb.convert("P", palette=Image.ADAPTIVE, colors=255)
        shifted = p.point(lambda v: v + 1)
        shifted.putpalette([0, 0, 0] + p.getpalette()[: 255 * 3])
        shifted.paste(0, mask=frame.getchannel("A").point(lambda v: 255 if v < 128 else 0))
        converted.append(shifted)
    converted[0].save(path, save_all=True, append_images=converted[1:], duration=80, loop=0, transparency=0,
                      disposal=2, optimize=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--title", default="天际战纪")
    parser.add_argument("--version", default="")
    parser.add_argument("--demo", action="store_true", help="letter the demo edition's own texts as well")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    images = {"bg.png": launcher_background(args.title, args.version, args.demo)}
    images.update(launcher_buttons())
    images.update(panels(args.title))
    images.update(title_bar())

    lines = ["# The demo edition's skin, drawn by tools/skins/draw_skins.py\n"]
    for name in sorted(images, key=str.lower):
        file = name.lower()
        images[name].save(os.path.join(args.out, file), optimize=True)
        lines.append(f"{name} {file}\n")
    save_gif(loading_frames(), os.path.join(args.out, "loading.gif"))
    lines.append("IDR_LOADING loading.gif\n")
    emblem(256).save(os.path.join(args.out, "zarvo.ico"), sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])
    lines.append("101 zarvo.ico type=ICON\n")
    with open(os.path.join(args.out, "skins.list.tmp"), "w", encoding="utf-8") as f:
        f.writelines(lines)
    os.replace(os.path.join(args.out, "skins.list.tmp"), os.path.join(args.out, "skins.list"))


if __name__ == "__main__":
    main()
