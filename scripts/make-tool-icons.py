#!/usr/bin/python3
# Draws the tool palette's pictures into document/tools/icons/: the tool
# buttons (20 x 20), the colour icons (18 x 18), the selection and brush bar
# buttons (16 x 16), the arrow pictures (30 x 16) and the palette's own
# 21 x 21 list (brush tips and the built-in brushes, black on white). Each
# picture also gets an @2x file at twice the size, drawn again at that size
# rather than enlarged. Run with Debian's Python (python3-pil) after changing
# a drawing; the PNG files are committed.
import math
import os
from PIL import Image, ImageDraw, ImageFilter

OUT = os.path.join(os.path.dirname(__file__), '..', 'document', 'tools', 'icons')
SS = 8  # supersampling of the vector drawings

INK = (40, 44, 52, 255)
BLUE = (40, 110, 200, 255)
LIGHT = (150, 195, 240, 255)
RED = (205, 55, 45, 255)
GREEN = (60, 150, 70, 255)
YELLOW = (240, 190, 40, 255)
WHITE = (255, 255, 255, 255)
GREY = (150, 150, 150, 255)


class Pen:
    """Drawing in logical pixels on a supersampled canvas."""

    def __init__(self, w, h, scale):
        self.k = scale * SS
        self.img = Image.new('RGBA', (w * self.k, h * self.k), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def p(self, pts):
        return [(x * self.k, y * self.k) for x, y in pts]

    def line(self, pts, c=INK, w=1.5):
        self.d.line(self.p(pts), fill=c, width=max(1, int(w * self.k)), joint='curve')
        for x, y in pts:  # round caps
            r = w * self.k / 2
            self.d.ellipse([x * self.k - r, y * self.k - r, x * self.k + r, y * self.k + r], fill=c)

    def poly(self, pts, fill=None, c=INK, w=1.2):
        self.d.polygon(self.p(pts), fill=fill)
        if c is not None:
            self.line(list(pts) + [pts[0]], c, w)

    def rect(self, x0, y0, x1, y1, fill=None, c=INK, w=1.2):
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill, c, w)

    def ellipse(self, x0, y0, x1, y1, fill=None, c=INK, w=1.2):
        k = self.k
        if fill is not None:
            self.d.ellipse([x0 * k, y0 * k, x1 * k, y1 * k], fill=fill)
        if c is not None:
            self.d.ellipse([x0 * k, y0 * k, x1 * k, y1 * k], outline=c, width=max(1, int(w * k)))

    def dashed_rect(self, x0, y0, x1, y1, c=INK, w=1.2, dash=2.0):
        edges = [((x0, y0), (x1, y0)), ((x1, y0), (x1, y1)), ((x1, y1), (x0, y1)), ((x0, y1), (x0, y0))]
        for (ax, ay), (bx, by) in edges:
            n = max(1, int(math.hypot(bx - ax, by - ay) / dash))
            for i in range(0, n, 2):
                t0, t1 = i / n, min(1, (i + 1) / n)
                self.line([(ax + (bx - ax) * t0, ay + (by - ay) * t0), (ax + (bx - ax) * t1, ay + (by - ay) * t1)], c, w)

    def done(self, w, h, scale):
        return self.img.resize((w * scale, h * scale), Image.LANCZOS)


# ---- tool buttons (20 x 20) ---------------------------------------------------

def t_sel(p):
    p.dashed_rect(2.5, 3.5, 15.5, 14.5, INK, 1.3, 2.2)
    p.poly([(11, 9), (11, 19), (13.5, 16.5), (15.5, 19.5), (17, 18.5), (15, 15.5), (18.5, 15)], WHITE, INK, 1.1)

def t_layer(p):
    for i, col in enumerate([LIGHT, (120, 170, 225, 255), BLUE]):
        y = 12 - i * 4
        p.poly([(2, y + 3), (10, y - 1), (18, y + 3), (10, y + 7)], col, INK, 1.1)

def t_scroll(p):
    # An open hand.
    p.poly([(5, 10), (5, 5), (6.5, 4), (8, 5), (8, 3), (9.5, 2), (11, 3), (11, 4), (12.5, 3.2), (14, 4.2),
            (14, 6), (15.5, 5.5), (17, 6.5), (16, 13), (13, 18), (8, 18), (3, 12), (3, 10)], (250, 215, 180, 255), INK, 1.1)
    for x in (8, 11, 14):
        p.line([(x, 5), (x, 10)], INK, 0.8)

def t_pipette(p):
    p.line([(3, 17), (12, 8)], INK, 2.2)
    p.line([(3, 17), (11, 9)], LIGHT, 0.9)
    p.line([(9.5, 6.5), (13.5, 10.5)], INK, 1.6)
    p.ellipse(12, 2.5, 17.5, 8, INK, INK)
    p.line([(2.2, 17.8), (3, 17)], BLUE, 1.6)

def t_magic(p):
    p.line([(3, 17), (12, 8)], INK, 2.0)
    p.line([(10.5, 9.5), (12, 8)], WHITE, 1.0)
    cx, cy = 14.5, 5.5
    star = []
    for i in range(10):
        r = 4.2 if i % 2 == 0 else 1.8
        a = -math.pi / 2 + i * math.pi / 5
        star.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    p.poly(star, YELLOW, INK, 0.8)

def t_line(p):
    p.line([(3, 17), (17, 3)], INK, 2.0)
    p.ellipse(1.5, 15.5, 4.5, 18.5, BLUE, None)
    p.ellipse(15.5, 1.5, 18.5, 4.5, BLUE, None)

def t_fill(p):
    p.poly([(3, 9), (9, 3), (15, 9), (9, 15)], WHITE, INK, 1.2)
    p.poly([(3, 9), (15, 9), (9, 15)], LIGHT, None)
    p.line([(3, 9), (9, 15), (15, 9)], INK, 1.2)
    p.line([(9, 3), (6.5, 0.8)], INK, 1.0)
    p.poly([(15, 9), (17.5, 13), (17.5, 15.5), (16, 16.5), (14.5, 15.5), (14.5, 13)], BLUE, INK, 0.8)

def t_airbrush(p):
    p.poly([(8, 9), (14, 3), (17, 6), (11, 12)], GREY, INK, 1.1)
    p.line([(8, 9), (11, 12)], INK, 1.2)
    p.line([(12, 10), (16, 16)], INK, 1.5)
    import random
    rnd = random.Random(7)
    for _ in range(22):
        a, r = rnd.uniform(0, 2 * math.pi), rnd.uniform(0, 4.5)
        x, y = 5 + r * math.cos(a), 14 + r * math.sin(a)
        p.ellipse(x - 0.55, y - 0.55, x + 0.55, y + 0.55, BLUE, None)

def t_eraser(p):
    p.poly([(2, 12), (9, 5), (17, 13), (10, 20)], WHITE, INK, 1.2)
    p.poly([(9, 5), (13, 1.5), (19.5, 9), (17, 13)], (230, 120, 140, 255), INK, 1.2)
    p.line([(9, 5), (17, 13)], INK, 1.2)

def brush_body(p, tip):
    p.line([(11.5, 8.5), (18, 2)], (150, 90, 40, 255), 2.6)
    p.poly([(9, 8), (12, 11), (10.5, 12.5), (7.5, 9.5)], GREY, INK, 0.9)
    p.poly([(7.5, 9.5), (10.5, 12.5), (6, 17), (2, 18), (3, 14)], tip, INK, 1.0)

def t_brush(p):
    brush_body(p, BLUE)

def t_brush2(p):
    brush_body(p, RED)
    p.rect(13, 13, 18.5, 18.5, WHITE, INK, 0.9)
    p.ellipse(14.3, 14.3, 17.2, 17.2, INK, None)

def t_clone(p):
    p.rect(4, 13, 16, 17.5, GREY, INK, 1.1)
    p.rect(6, 11, 14, 13, GREY, INK, 1.0)
    p.line([(10, 11), (10, 5)], INK, 2.4)
    p.ellipse(6.5, 1.5, 13.5, 6.5, (150, 90, 40, 255), INK, 1.0)

def t_blur(p):
    p.poly([(10, 2), (15.5, 11), (15.5, 13), (14, 16.5), (10, 18), (6, 16.5), (4.5, 13), (4.5, 11)], LIGHT, INK, 1.2)
    p.line([(7.5, 12), (8, 14.5), (10, 15.5)], WHITE, 1.2)

def t_smudge(p):
    p.poly([(7, 18), (7, 8), (8, 6.5), (9.5, 6.5), (10.5, 8), (10.5, 4), (11.5, 2.5), (13, 2.5), (14, 4),
            (14, 11), (16, 9.5), (17.5, 10.5), (13, 18)], (250, 215, 180, 255), INK, 1.1)
    p.line([(2, 17), (5.5, 13.5)], BLUE, 1.6)
    p.line([(2, 13), (4.5, 10.5)], BLUE, 1.2)

def t_art(p):
    brush_body(p, YELLOW)
    for (x, y, c) in [(14, 13, RED), (17, 15.5, GREEN), (14.5, 17.5, BLUE), (17.5, 11.5, YELLOW)]:
        p.ellipse(x - 1.4, y - 1.4, x + 1.4, y + 1.4, c, None)


TOOLS = [('sel', t_sel), ('layer', t_layer), ('scroll', t_scroll), ('pipette', t_pipette), ('magic', t_magic),
         ('line', t_line), ('fill', t_fill), ('airbrush', t_airbrush), ('eraser', t_eraser), ('brush', t_brush),
         ('brush2', t_brush2), ('clone', t_clone), ('blur', t_blur), ('smudge', t_smudge), ('art', t_art)]

# ---- colour icons (18 x 18) -------------------------------------------------------

def c_swap(p):
    p.line([(4, 4), (13, 4), (13, 12)], INK, 1.3)
    p.poly([(10.5, 10.5), (15.5, 10.5), (13, 14.5)], INK, INK, 0.6)
    p.poly([(5.5, 1.5), (5.5, 6.5), (1.5, 4)], INK, INK, 0.6)

def c_blackwhite(p):
    p.rect(6.5, 6.5, 15.5, 15.5, WHITE, INK, 1.1)
    p.rect(2.5, 2.5, 11, 11, INK, INK, 1.1)

# ---- bar buttons (16 x 16) ------------------------------------------------------

def s_rect(p): p.rect(2, 4, 14, 12, LIGHT, INK, 1.2)
def s_ellipse(p): p.ellipse(1.5, 3.5, 14.5, 12.5, LIGHT, INK, 1.2)

def s_roundrect(p):
    p.d.rounded_rectangle([2 * p.k, 3.5 * p.k, 14 * p.k, 12.5 * p.k], radius=3.5 * p.k, fill=LIGHT,
                          outline=INK, width=int(1.2 * p.k))

def s_rhombus(p): p.poly([(8, 1.5), (14.5, 8), (8, 14.5), (1.5, 8)], LIGHT, INK, 1.2)
def s_triangle(p): p.poly([(8, 2), (14.5, 14), (1.5, 14)], LIGHT, INK, 1.2)
def s_triangle2(p): p.poly([(2, 2), (14, 14), (2, 14)], LIGHT, INK, 1.2)
def s_polygon(p): p.poly([(2, 5), (8, 1.5), (14, 6), (12, 14), (5, 12)], LIGHT, INK, 1.2)

def s_polygons(p):
    p.poly([(1.5, 4), (6, 1.5), (8.5, 6), (4, 8.5)], LIGHT, INK, 1.0)
    p.poly([(7, 10), (12.5, 7), (14.5, 14), (8, 14.5)], LIGHT, INK, 1.0)

def s_load(p):
    p.poly([(1.5, 4), (6, 4), (7.5, 5.5), (14, 5.5), (14, 13.5), (1.5, 13.5)], YELLOW, INK, 1.1)
    p.line([(1.5, 7.5), (14, 7.5)], INK, 0.9)

def ratio(p, w, h, label):
    x0, y0 = 8 - w / 2, 8 - h / 2
    p.rect(x0, y0, x0 + w, y0 + h, WHITE, INK, 1.2)
    p.line([(x0 + 2, y0 + h - 2), (x0 + w - 2, y0 + 2)], BLUE, 1.0)

def s_square(p): ratio(p, 11, 11, '')
def s_43(p): ratio(p, 13, 9.75, '')
def s_32(p): ratio(p, 13.5, 9, '')

def b_mirror_h(p):
    p.line([(8, 1.5), (8, 14.5)], GREY, 1.0)
    p.poly([(6.5, 3), (6.5, 13), (1.5, 13)], INK, INK, 0.8)
    p.poly([(9.5, 3), (9.5, 13), (14.5, 13)], None, INK, 1.0)

def b_mirror_v(p):
    p.line([(1.5, 8), (14.5, 8)], GREY, 1.0)
    p.poly([(3, 6.5), (13, 6.5), (13, 1.5)], INK, INK, 0.8)
    p.poly([(3, 9.5), (13, 9.5), (13, 14.5)], None, INK, 1.0)

def b_brushset(p):
    for i, x in enumerate([2.5, 6.5, 10.5]):
        p.ellipse(x, 4, x + 3.2 + i, 7.2 + i, INK, None)
    p.poly([(1.5, 10), (14.5, 10), (8, 15)], INK, INK, 0.6)

BARS = [('sel_rect', s_rect), ('sel_ellipse', s_ellipse), ('sel_roundrect', s_roundrect),
        ('sel_rhombus', s_rhombus), ('sel_triangle', s_triangle), ('sel_triangle2', s_triangle2),
        ('sel_polygon', s_polygon), ('sel_polygons', s_polygons), ('sel_load', s_load),
        ('sel_square', s_square), ('sel_43', s_43), ('sel_32', s_32),
        ('mirror_h', b_mirror_h), ('mirror_v', b_mirror_v), ('brushset', b_brushset)]

# ---- arrows (30 x 16) -------------------------------------------------------------

def a_one(p):
    p.line([(2, 8), (24, 8)], INK, 1.5)
    p.poly([(28, 8), (21, 4), (21, 12)], INK, INK, 0.6)

def a_two(p):
    p.line([(6, 8), (24, 8)], INK, 1.5)
    p.poly([(28, 8), (21, 4), (21, 12)], INK, INK, 0.6)
    p.poly([(2, 8), (9, 4), (9, 12)], INK, INK, 0.6)

# ---- the palette's own list (21 x 21, black on white) ------------------------------
# Pictures 0, 2, 3, 4, 5, 10..13, 18..20 show the tips; 8, 9, 14..17 are the
# built-in brushes of the advanced brush. Grey levels are exact, so the
# pictures are also the brushes' pixels.

def grey_picture(fn):
    img = Image.new('L', (21, 21), 255)
    fn(img)
    return img

def disc(img, r, soft):
    for y in range(21):
        for x in range(21):
            d = math.hypot(x - 10, y - 10)
            if soft:
                v = 0 if d <= r * 0.35 else max(0, min(255, int(255 * (d - r * 0.35) / (r * 0.65))))
            else:
                v = 0 if d <= r - 0.5 else (255 if d >= r + 0.5 else int(255 * (d - r + 0.5)))
            img.putpixel((x, y), min(img.getpixel((x, y)), v))

def square(img, s):
    o = 10 - s // 2
    for y in range(o, o + s):
        for x in range(o, o + s):
            img.putpixel((x, y), 0)

def pic0(img): img.putpixel((10, 10), 0)

def pic10(img):
    for y in range(9, 12):
        for x in range(9, 12):
            img.putpixel((x, y), 128)
    img.putpixel((10, 10), 0)

def pic3(img):
    for y in range(7, 14):
        for x in range(7, 14):
            d = math.hypot(x - 10, y - 10)
            img.putpixel((x, y), 0 if d < 1.2 else min(255, int(90 + 55 * d)))

def pic4(img):  # computed square: a square with an "r"
    for i in range(4, 17):
        for j in (4, 16):
            img.putpixel((i, j), 0)
            img.putpixel((j, i), 0)
    for y in range(6, 15):
        for x in range(6, 15):
            img.putpixel((x, y), 170)

def pic5(img):  # computed soft disc
    disc(img, 7.5, True)

def pic13(img):  # calligraphic diagonal
    for t in range(-6, 7):
        for w in (0, 1):
            img.putpixel((10 + t + w, 10 - t), 0)

def pic8(img):  # soft large dot
    disc(img, 9.5, True)

def pic9(img):  # star
    pts = []
    for i in range(10):
        r = 9.5 if i % 2 == 0 else 4
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((10 + r * math.cos(a), 10.5 + r * math.sin(a)))
    ImageDraw.Draw(img).polygon(pts, fill=0)

def pic14(img):  # scatter of dots
    for (x, y) in [(4, 5), (9, 3), (15, 6), (6, 11), (12, 10), (17, 13), (4, 16), (10, 16), (14, 17), (9, 8)]:
        ImageDraw.Draw(img).ellipse([x - 1, y - 1, x + 1, y + 1], fill=0)

def pic15(img):  # hard round brush
    disc(img, 8.5, False)

def pic16(img):  # flat calligraphic ellipse
    ImageDraw.Draw(img).polygon([(2, 15), (15, 2), (19, 6), (6, 19)], fill=0)

def pic17(img):  # textured square
    for y in range(3, 18):
        for x in range(3, 18):
            img.putpixel((x, y), 0 if (x * 7 + y * 3) % 5 else 140)

PICTURES = {0: pic0, 2: lambda i: square(i, 3), 3: pic3, 4: pic4, 5: pic5, 8: pic8, 9: pic9,
            10: pic10, 11: lambda i: square(i, 5), 12: lambda i: square(i, 9), 13: pic13,
            14: pic14, 15: pic15, 16: pic16, 17: pic17,
            18: lambda i: disc(i, 3.5, False), 19: lambda i: disc(i, 5.5, False),
            20: lambda i: disc(i, 7.5, False)}


def save(img, name):
    img.save(os.path.join(OUT, name + '.png'), optimize=True)


def vector(name, fn, w, h):
    for scale, suffix in [(1, ''), (2, '@2x')]:
        pen = Pen(w, h, scale)
        fn(pen)
        save(pen.done(w, h, scale), name + suffix)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fn in TOOLS:
        vector(name, fn, 20, 20)
    vector('swap', c_swap, 18, 18)
    vector('blackwhite', c_blackwhite, 18, 18)
    for name, fn in BARS:
        vector(name, fn, 16, 16)
    vector('arrow1', a_one, 30, 16)
    vector('arrow2', a_two, 30, 16)
    for index, fn in PICTURES.items():
        img = grey_picture(fn).convert('RGB')
        save(img, 'tip%02d' % index)
        # Brush tips are pixel pictures: at 2x each pixel becomes a block.
        save(img.resize((42, 42), Image.NEAREST), 'tip%02d@2x' % index)
    names = sorted(f for f in os.listdir(OUT) if f.endswith('.png'))
    with open(os.path.join(OUT, '..', 'toolicons.qrc'), 'w') as qrc:
        qrc.write('<RCC>\n  <qresource prefix="/toolicons">\n')
        for f in names:
            qrc.write('    <file alias="%s">icons/%s</file>\n' % (f, f))
        qrc.write('  </qresource>\n</RCC>\n')


# The tool bars' script borrows the pen and the colours.
if __name__ == '__main__':
    main()
