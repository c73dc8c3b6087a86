#!/usr/bin/python3
# Draws the main image list: the pictures of the tool bars and of the menu
# items and dialog buttons that show one, in the tool palette's style (the
# pen and colours of make-tool-icons.py). Each picture is drawn on a 16-unit
# grid at 16, 20 and 24 pixels (the bars' icon sizes) and the list is saved as
# one strip per size, picture N at x = N x size, into controls/mainimages/.
# Indexes that have no picture stay transparent. The index of every picture
# is also written to controls/MainImageIndex.h, so the program and the
# drawings cannot disagree. Run with Debian's Python (python3-pil) after
# changing a drawing; the PNG files and the header are committed.
import importlib.util
import math
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('tool_icons', os.path.join(HERE, 'make-tool-icons.py'))
ti = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ti)
Pen, SS = ti.Pen, ti.SS
INK, BLUE, LIGHT, RED, GREEN, YELLOW, WHITE, GREY = (ti.INK, ti.BLUE, ti.LIGHT, ti.RED, ti.GREEN, ti.YELLOW,
                                                     ti.WHITE, ti.GREY)
PAPER = (250, 250, 246, 255)
BROWN = (150, 90, 40, 255)
SKY = (120, 170, 225, 255)

OUT = os.path.join(HERE, '..', 'controls', 'mainimages')
HEADER = os.path.join(HERE, '..', 'controls', 'MainImageIndex.h')
SIZES = (16, 20, 24)
COUNT = 100


class GridPen(Pen):
    """The palette's pen on a 16-unit grid drawn at any pixel size."""

    def __init__(self, size):
        self.size = size
        self.k = size * SS / 16.0
        self.img = Image.new('RGBA', (size * SS, size * SS), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def finish(self):
        return self.img.resize((self.size, self.size), Image.LANCZOS)


# ---- shared shapes -------------------------------------------------------------

def page(p, x0=3, y0=1.5, x1=12.5, y1=14.5, fold=3.2):
    p.poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], PAPER, INK, 1.1)
    p.line([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], INK, 0.9)

def folder(p, fill=YELLOW):
    p.poly([(1.5, 3.5), (6, 3.5), (7.5, 5), (14.5, 5), (14.5, 13.5), (1.5, 13.5)], fill, INK, 1.1)
    p.line([(1.5, 7), (14.5, 7)], INK, 0.9)

def picture(p, x0=2, y0=3, x1=14, y1=13):
    p.rect(x0, y0, x1, y1, SKY, INK, 1.1)
    p.poly([(x0 + 0.6, y1 - 0.6), (x0 + 4, y1 - 5), (x0 + 6.5, y1 - 2.5), (x1 - 4, y1 - 6), (x1 - 0.6, y1 - 0.6)],
           GREEN, None)
    p.ellipse(x1 - 4, y0 + 1.5, x1 - 1.8, y0 + 3.7, YELLOW, None)

def arrow(p, pts, c=INK, w=1.4, head=3.4):
    p.line(pts, c, w)
    (ax, ay), (bx, by) = pts[-2], pts[-1]
    a = math.atan2(by - ay, bx - ax)
    l, r = a + math.radians(150), a - math.radians(150)
    p.poly([(bx + 0.6 * math.cos(a), by + 0.6 * math.sin(a)), (bx + head * math.cos(l), by + head * math.sin(l)),
            (bx + head * math.cos(r), by + head * math.sin(r))], c, c, 0.5)

def curved(p, cx, cy, r, a0, a1, c=INK, w=1.4):
    n = 14
    pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
            cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]
    arrow(p, pts, c, w)

def plus(p, cx, cy, s=2.6, c=INK, w=1.5):
    p.line([(cx - s, cy), (cx + s, cy)], c, w)
    p.line([(cx, cy - s), (cx, cy + s)], c, w)

def minus(p, cx, cy, s=2.6, c=INK, w=1.5):
    p.line([(cx - s, cy), (cx + s, cy)], c, w)

def lens(p, sign=None):
    p.line([(9.5, 9.5), (14, 14)], INK, 2.4)
    p.ellipse(1.5, 1.5, 11, 11, WHITE, INK, 1.3)
    if sign == '+':
        plus(p, 6.25, 6.25, 2.4, INK, 1.3)
    elif sign == '-':
        minus(p, 6.25, 6.25, 2.4, INK, 1.3)

def letters(p, text, x, y, size, c=INK):
    # Letters as strokes, so they stay sharp at every size.
    strokes = {
        'R': [[(0, 1), (0, 0), (0.7, 0), (0.9, 0.25), (0.7, 0.5), (0, 0.5)], [(0.4, 0.5), (0.9, 1)]],
        'V': [[(0, 0), (0.5, 1), (1, 0)]],
        'B': [[(0, 0), (0, 1), (0.75, 1), (0.95, 0.75), (0.7, 0.5), (0, 0.5)], [(0, 0), (0.65, 0), (0.85, 0.25), (0.7, 0.5)]],
        'G': [[(0.95, 0.2), (0.7, 0), (0.3, 0), (0, 0.3), (0, 0.7), (0.3, 1), (0.7, 1), (0.95, 0.75), (0.95, 0.55), (0.55, 0.55)]],
        'T': [[(0, 0), (1, 0)], [(0.5, 0), (0.5, 1)]],
        '1': [[(0.2, 0.2), (0.55, 0), (0.55, 1)]],
        'A': [[(0, 1), (0.5, 0), (1, 1)], [(0.25, 0.6), (0.75, 0.6)]],
        '%': [[(0.9, 0), (0.1, 1)]],
    }
    for i, ch in enumerate(text):
        for s in strokes.get(ch, []):
            p.line([(x + i * size * 1.05 + u * size * 0.8, y + v * size) for u, v in s], c, max(0.9, size / 5.5))


# ---- the pictures ---------------------------------------------------------------

def i_new(p):
    page(p)
    plus(p, 11.5, 11.5, 2.8, GREEN, 1.8)

def i_browse_file(p):
    page(p, 1.5, 1.5, 10.5, 14.5, 3)
    for x in (9, 11.5, 14):
        p.ellipse(x - 0.9, 12.6, x + 0.9, 14.4, INK, None)

def i_open(p):
    folder(p)
    p.poly([(3.5, 13.5), (5.5, 8.5), (15.5, 8.5), (13.5, 13.5)], (250, 215, 110, 255), INK, 1.0)

def i_folder(p):
    folder(p)

def disk(p, label=False):
    p.poly([(2, 2), (12.5, 2), (14, 3.5), (14, 14), (2, 14)], BLUE, INK, 1.1)
    p.rect(4.5, 2, 11, 6.5, WHITE, INK, 0.9)
    p.rect(9, 2.8, 10.3, 5.6, INK, None)
    p.rect(4, 9, 12, 14, PAPER, INK, 0.9)
    if label:
        p.line([(5.5, 11), (10.5, 11)], GREY, 0.8)

def i_save(p): disk(p, True)

def i_save_as(p):
    disk(p)
    p.line([(8.5, 13.5), (14.5, 7.5)], RED, 2.0)
    p.line([(7.8, 14.2), (8.5, 13.5)], INK, 1.0)

def i_print(p):
    p.rect(4, 1.5, 12, 6, PAPER, INK, 1.0)
    p.rect(1.5, 6, 14.5, 11.5, GREY, INK, 1.1)
    p.rect(4, 9.5, 12, 14.5, PAPER, INK, 1.0)
    p.ellipse(11.8, 7.2, 13.2, 8.6, GREEN, None)

def i_scan(p):
    p.poly([(1.5, 8), (14.5, 8), (14.5, 13), (1.5, 13)], GREY, INK, 1.1)
    p.poly([(2.5, 7.5), (13.5, 4), (14, 5.5), (3, 8)], LIGHT, INK, 0.9)
    p.line([(3.5, 10.5), (12.5, 10.5)], GREEN, 1.2)

def i_explorer(p):
    p.rect(1.5, 2.5, 14.5, 13.5, WHITE, INK, 1.1)
    for x in (3, 8.5):
        for y in (4, 8.8):
            p.rect(x, y, x + 4.5, y + 3.4, SKY, INK, 0.6)

def i_automation(p):
    cx, cy = 8, 8
    teeth = []
    for i in range(16):
        r = 6.5 if i % 2 == 0 else 4.8
        a = i * math.pi / 8
        teeth.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    p.poly(teeth, GREY, INK, 1.0)
    p.poly([(6.3, 5), (11, 8), (6.3, 11)], GREEN, INK, 0.8)

def i_preferences(p):
    p.line([(3, 13), (9.5, 6.5)], INK, 2.2)
    p.ellipse(8, 1.5, 14.5, 8, GREY, INK, 1.1)
    p.poly([(11, 1.5), (12.8, 1.5), (12.8, 4.8), (11, 4.8)], (0, 0, 0, 0), None)
    p.d.rectangle([10.4 * p.k, 0, 13.4 * p.k, 4.8 * p.k], fill=(0, 0, 0, 0))
    p.line([(10.4, 1.5), (10.4, 4.8), (13.4, 4.8), (13.4, 2.5)], INK, 1.0)

def i_undo(p):
    curved(p, 8.5, 9, 5, 30, 240, BLUE, 1.8)

def i_redo(p):
    curved(p, 7.5, 9, 5, 150, -60, BLUE, 1.8)

def i_copy(p):
    page(p, 1.5, 1.5, 9.5, 11, 2.4)
    page(p, 6, 5, 14.5, 14.5, 2.4)

def clipboard(p):
    p.rect(2.5, 2.5, 12.5, 14.5, BROWN, INK, 1.1)
    p.rect(5, 1.5, 10, 4, GREY, INK, 0.9)

def i_paste_sel(p):
    clipboard(p)
    p.dashed_rect(6.5, 6.5, 14.5, 14.5, INK, 1.0, 1.6)
    p.rect(7, 7, 14, 14, WHITE, None)
    p.dashed_rect(6.5, 6.5, 14.5, 14.5, INK, 1.0, 1.6)

def i_paste_img(p):
    clipboard(p)
    picture(p, 6, 7, 15, 14.5)

def i_show_selection(p):
    picture(p, 1.5, 3, 14.5, 13)
    p.dashed_rect(4, 5, 11.5, 11, WHITE, 1.1, 1.6)

def i_rgb(p):
    p.ellipse(1.5, 1.5, 9.5, 9.5, (230, 70, 60, 220), None)
    p.ellipse(6.5, 1.5, 14.5, 9.5, (70, 180, 80, 220), None)
    p.ellipse(4, 6, 12, 14, (60, 110, 220, 220), None)

def i_indexed(p):
    for j, row in enumerate([[RED, YELLOW, GREEN], [BLUE, SKY, GREY], [INK, WHITE, BROWN]]):
        for i, c in enumerate(row):
            p.rect(2 + i * 4, 2 + j * 4, 6 + i * 4, 6 + j * 4, c, INK, 0.8)

def checker(p, x0, y0, x1, y1, cell=2.5):
    p.rect(x0, y0, x1, y1, WHITE, None)
    j = 0
    y = y0
    while y < y1:
        x = x0 + (cell if j % 2 else 0)
        while x < x1:
            p.rect(x, y, min(x + cell, x1), min(y + cell, y1), (190, 190, 190, 255), None)
            x += 2 * cell
        y += cell
        j += 1
    p.rect(x0, y0, x1, y1, None, INK, 1.0)

def i_transparent(p):
    checker(p, 1.5, 1.5, 14.5, 14.5, 2.6)
    p.ellipse(4.5, 4.5, 11.5, 11.5, (60, 110, 220, 150), None)

def i_image_size(p):
    p.rect(5.5, 5.5, 14.5, 14.5, SKY, INK, 1.1)
    for a, b in [((10, 2.3), (14.6, 2.3)), ((10, 2.3), (5.4, 2.3)), ((2.3, 10), (2.3, 14.6)), ((2.3, 10), (2.3, 5.4))]:
        arrow(p, [a, b], INK, 1.0, 2.6)

def i_canvas_size(p):
    p.rect(1.5, 1.5, 14.5, 14.5, WHITE, INK, 1.0)
    picture(p, 4.5, 4.5, 11.5, 11.5)

def i_text(p):
    p.line([(2.5, 2.5), (13.5, 2.5)], INK, 2.2)
    p.line([(8, 2.5), (8, 14)], INK, 2.2)
    p.line([(6, 14), (10, 14)], INK, 1.4)

def i_zoom_in(p): lens(p, '+')
def i_zoom_out(p): lens(p, '-')

def i_zoom_100(p):
    lens(p)
    letters(p, '1', 4.5, 3.5, 5.5, BLUE)

def i_zoom_auto(p):
    lens(p)
    letters(p, 'A', 3.5, 3.7, 5.2, BLUE)

def i_full_screen(p):
    p.rect(1.5, 2.5, 14.5, 12, SKY, INK, 1.1)
    p.line([(6, 14.5), (10, 14.5)], INK, 1.4)
    for (a, b) in [((6, 6.5), (3.5, 4.5)), ((10, 6.5), (12.5, 4.5)), ((6, 8), (3.5, 10)), ((10, 8), (12.5, 10))]:
        arrow(p, [a, b], WHITE, 1.0, 1.8)

def i_tool_palette(p):
    p.rect(2.5, 1.5, 13.5, 14.5, GREY, INK, 1.1)
    for j in range(3):
        for i in range(2):
            p.rect(4 + i * 4.7, 3 + j * 3.9, 7.3 + i * 4.7, 5.9 + j * 3.9, WHITE, INK, 0.6)

def levels(p, heights, c=INK):
    p.line([(1.5, 14.5), (14.5, 14.5)], INK, 1.0)
    for i, h in enumerate(heights):
        x = 2.5 + i * 1.5
        p.line([(x, 14), (x, 14 - h)], c, 1.1)

def i_auto_levels(p):
    levels(p, [1, 3, 6, 9, 11, 10, 7, 5, 3])
    letters(p, 'A', 10, 1.5, 4.5, RED)

def i_auto_contrast(p):
    p.ellipse(1.5, 1.5, 14.5, 14.5, WHITE, INK, 1.1)
    p.d.pieslice([1.5 * p.k, 1.5 * p.k, 14.5 * p.k, 14.5 * p.k], 90, 270, fill=INK)
    letters(p, 'A', 9.2, 5, 4.5, RED)

def sun(p, cx=6.5, cy=7.5):
    for i in range(8):
        a = i * math.pi / 4
        p.line([(cx + 3.8 * math.cos(a), cy + 3.8 * math.sin(a)), (cx + 5.4 * math.cos(a), cy + 5.4 * math.sin(a))],
               (200, 140, 20, 255), 1.0)
    p.ellipse(cx - 2.8, cy - 2.8, cx + 2.8, cy + 2.8, YELLOW, INK, 0.9)

def contrast_disc(p, cx=6.5, cy=7.5, r=5):
    p.ellipse(cx - r, cy - r, cx + r, cy + r, WHITE, INK, 1.0)
    p.d.pieslice([(cx - r) * p.k, (cy - r) * p.k, (cx + r) * p.k, (cy + r) * p.k], 90, 270, fill=INK)

def colour_drop(p, cx=6.5, cy=7.5):
    p.poly([(cx, cy - 5.5), (cx + 4, cy + 0.5), (cx + 4, cy + 2), (cx + 2.5, cy + 4.5), (cx, cy + 5.3),
            (cx - 2.5, cy + 4.5), (cx - 4, cy + 2), (cx - 4, cy + 0.5)], RED, INK, 1.0)

def gamma(p, cx=6.5, cy=7.5):
    p.rect(cx - 5, cy - 5, cx + 5, cy + 5, WHITE, INK, 1.0)
    p.line([(cx - 5, cy + 5)] + [(cx - 5 + t, cy + 5 - 10 * (t / 10) ** 0.5) for t in (1, 2.5, 4.5, 7, 10)], BLUE, 1.2)

def corner(sign):
    def draw(p):
        (plus if sign == '+' else minus)(p, 12.5, 12.5, 2.3, INK, 1.5)
    return draw

def pair(base, sign):
    def draw(p):
        base(p)
        corner(sign)(p)
    return draw

def i_rgb_balance(p):
    for i, c in enumerate([(230, 70, 60, 255), (70, 180, 80, 255), (60, 110, 220, 255)]):
        x = 3.5 + i * 4.5
        p.line([(x, 2), (x, 14)], GREY, 1.0)
        y = [5, 10, 7][i]
        p.rect(x - 1.6, y - 1.2, x + 1.6, y + 1.2, c, INK, 0.7)

def i_antidust(p):
    picture(p, 1.5, 3, 14.5, 13)
    for x, y in [(4, 5), (9, 4.5), (11.5, 9), (6, 10)]:
        p.ellipse(x - 0.7, y - 0.7, x + 0.7, y + 0.7, INK, None)
    p.line([(2, 14.5), (14, 2)], RED, 1.0)

def drop(p, fill, rings=0):
    p.poly([(8, 1.5), (12.5, 8), (12.5, 10.5), (10.5, 13.5), (8, 14.5), (5.5, 13.5), (3.5, 10.5), (3.5, 8)],
           fill, INK, 1.1)

def i_soften(p):
    drop(p, LIGHT)
    p.line([(6, 10), (6.5, 12), (8, 12.8)], WHITE, 1.1)

def i_blur(p):
    for i, a in enumerate((90, 150, 255)):
        r = 6.5 - i * 1.8
        p.ellipse(8 - r, 8 - r, 8 + r, 8 + r, (60, 110, 200, a // 2 + 40), None)

def i_sharpen(p):
    p.poly([(8, 1.5), (14, 14), (2, 14)], LIGHT, INK, 1.1)
    p.line([(8, 5), (8, 14)], INK, 0.9)

def i_reinforce(p):
    p.poly([(8, 1.5), (14, 14), (2, 14)], BLUE, INK, 1.1)
    p.line([(8, 5), (8, 14)], WHITE, 1.0)

def i_histogram(p):
    levels(p, [2, 4, 7, 10, 12, 9, 6, 8, 5], BLUE)

def i_grey(p):
    for i in range(4):
        g = 40 + i * 65
        p.rect(1.5 + i * 3.25, 2, 4.75 + i * 3.25, 14, (g, g, g, 255), None)
    p.rect(1.5, 2, 14.5, 14, None, INK, 1.0)

def i_sepia(p):
    p.rect(1.5, 3, 14.5, 13, (222, 196, 150, 255), INK, 1.1)
    p.poly([(2.1, 12.4), (5.5, 8), (8, 10.5), (10.5, 7), (13.9, 12.4)], (140, 100, 55, 255), None)

def i_old_photo(p):
    p.poly([(1.5, 3), (14.5, 3), (14.5, 13), (10, 13), (8.5, 11.5), (7, 13), (1.5, 13)], (222, 196, 150, 255), INK, 1.0)
    p.poly([(2.1, 12.4), (5.5, 8), (7.5, 10), (10.5, 7), (13.9, 12.4)], (140, 100, 55, 255), None)
    p.line([(4, 3.5), (6, 8)], (250, 240, 220, 255), 0.6)

def i_variations(p):
    for (x, y, c) in [(1.5, 1.5, (230, 160, 150, 255)), (8.5, 1.5, (160, 220, 160, 255)),
                      (1.5, 8.5, (160, 180, 235, 255)), (8.5, 8.5, (235, 220, 140, 255))]:
        p.rect(x, y, x + 6, y + 6, c, INK, 0.9)

def i_pipette(p):
    p.line([(2.5, 13.5), (9.5, 6.5)], INK, 2.0)
    p.line([(2.5, 13.5), (9, 7)], LIGHT, 0.8)
    p.line([(7.5, 5), (11, 8.5)], INK, 1.5)
    p.ellipse(9.5, 1.8, 14.2, 6.5, INK, INK)
    p.line([(1.8, 14.2), (2.5, 13.5)], BLUE, 1.4)

def i_gradient(p):
    for i in range(13):
        t = i / 12
        c = (int(40 + 200 * t), int(110 + 130 * t), int(200 + 50 * t), 255)
        p.rect(1.5 + i, 2, 2.5 + i, 14, c, None)
    p.rect(1.5, 2, 14.5, 14, None, INK, 1.0)

def i_mask_effect(p):
    picture(p, 1.5, 3, 14.5, 13)
    p.ellipse(4.5, 4, 11.5, 12, (255, 255, 255, 150), INK, 0.9)

def i_flip_horizontal(p):
    ti.b_mirror_h(p)

def i_flip_vertical(p):
    ti.b_mirror_v(p)

def quarter_page(p):
    p.rect(4.5, 5.5, 11.5, 14.5, PAPER, INK, 1.0)

def i_rotate_anticlockwise(p):
    quarter_page(p)
    curved(p, 8, 6.5, 4.6, -20, -175, BLUE, 1.5)

def i_rotate_clockwise(p):
    quarter_page(p)
    curved(p, 8, 6.5, 4.6, 200, 355, BLUE, 1.5)

def i_filter(p):
    p.poly([(1.5, 2.5), (14.5, 2.5), (9.5, 8.5), (9.5, 14), (6.5, 12.5), (6.5, 8.5)], LIGHT, INK, 1.1)

def i_pattern(p):
    for j in range(3):
        for i in range(3):
            c = BLUE if (i + j) % 2 == 0 else YELLOW
            p.rect(2 + i * 4, 2 + j * 4, 6 + i * 4, 6 + j * 4, c, None)
    p.rect(2, 2, 14, 14, None, INK, 1.0)

def i_close(p):
    p.line([(4, 4), (12, 12)], RED, 2.2)
    p.line([(12, 4), (4, 12)], RED, 2.2)

# The image browser's folder buttons: the folder with what it holds.
def small_folder(p):
    p.poly([(1, 2.5), (5, 2.5), (6.3, 3.8), (12, 3.8), (12, 11), (1, 11)], YELLOW, INK, 1.0)
    p.line([(1, 5.5), (12, 5.5)], INK, 0.8)

def i_folder_choose(p):
    small_folder(p)
    p.line([(11.5, 11.5), (14.8, 14.8)], INK, 2.0)
    p.ellipse(6.5, 6.5, 12.5, 12.5, WHITE, INK, 1.1)

def i_folder_image(p):
    small_folder(p)
    picture(p, 7, 8, 15, 14.5)

def i_folder_open(p):
    small_folder(p)
    p.rect(7, 8, 15, 15, WHITE, INK, 0.9)
    arrow(p, [(11, 14), (11, 9.5)], GREEN, 2.0, 3.4)

def i_folder_save(p):
    small_folder(p)
    p.rect(7.5, 7.5, 15, 15, BLUE, INK, 0.9)
    p.rect(9, 7.5, 13.5, 10, WHITE, INK, 0.7)
    p.rect(9, 12, 13.5, 15, PAPER, INK, 0.7)

def i_folder_selection(p):
    small_folder(p)
    p.rect(7, 8, 15, 14.5, WHITE, None)
    p.dashed_rect(7.5, 8.5, 14.5, 14, INK, 1.0, 1.4)

def i_folder_mask(p):
    small_folder(p)
    p.rect(7, 8, 15, 14.5, INK, INK, 0.9)
    p.ellipse(8.8, 9.3, 13.2, 13.2, WHITE, None)

def i_folder_pattern(p):
    small_folder(p)
    for j in range(2):
        for i in range(2):
            c = BLUE if (i + j) % 2 == 0 else YELLOW
            p.rect(7 + i * 4, 7 + j * 4, 11 + i * 4, 11 + j * 4, c, None)
    p.rect(7, 7, 15, 15, None, INK, 0.9)

def i_anchor_chosen(p):
    p.rect(2, 2, 14, 14, BLUE, INK, 1.1)
    p.ellipse(5.5, 5.5, 10.5, 10.5, WHITE, None)

def i_anchor_other(p):
    p.rect(2, 2, 14, 14, WHITE, GREY, 1.0)

def align(kind):
    def draw(p):
        rows = [(2.5, 12), (5.5, 8), (8.5, 12), (11.5, 7)]
        for y, w in rows:
            x0 = {'left': 2, 'centre': 8 - w / 2, 'right': 14 - w}[kind]
            p.line([(x0, y), (x0 + w, y)], INK, 1.3)
    return draw


# The list: index -> (name in the program, drawing). 1, 3, 40, 41, 52, 58, 59
# and 97..99 are the indexes the dialogs ask for by number.
PICTURES = {
    0: ('New', i_new), 1: ('BrowseFile', i_browse_file), 2: ('Open', i_open), 3: ('Folder', i_folder),
    4: ('Save', i_save), 5: ('SaveAs', i_save_as), 6: ('Print', i_print), 7: ('Scan', i_scan),
    8: ('Explorer', i_explorer), 9: ('Automation', i_automation), 10: ('Preferences', i_preferences),
    11: ('Undo', i_undo), 12: ('Redo', i_redo), 13: ('Copy', i_copy), 14: ('PasteSelection', i_paste_sel),
    15: ('PasteImage', i_paste_img), 16: ('ShowSelection', i_show_selection), 17: ('Rgb', i_rgb),
    18: ('Indexed', i_indexed), 19: ('Transparent', i_transparent), 20: ('ImageSize', i_image_size),
    21: ('CanvasSize', i_canvas_size), 22: ('Text', i_text), 23: ('ZoomIn', i_zoom_in), 24: ('ZoomOut', i_zoom_out),
    25: ('Zoom100', i_zoom_100), 26: ('ZoomAuto', i_zoom_auto), 27: ('FullScreen', i_full_screen),
    28: ('ToolPalette', i_tool_palette), 29: ('AutoLevels', i_auto_levels), 30: ('AutoContrast', i_auto_contrast),
    31: ('BrightnessDown', pair(sun, '-')), 32: ('BrightnessUp', pair(sun, '+')),
    33: ('ColourDown', pair(colour_drop, '-')), 34: ('ColourUp', pair(colour_drop, '+')),
    35: ('RgbBalance', i_rgb_balance), 36: ('ContrastDown', pair(contrast_disc, '-')),
    37: ('ContrastUp', pair(contrast_disc, '+')), 38: ('GammaUp', pair(gamma, '+')),
    39: ('GammaDown', pair(gamma, '-')), 40: ('AnchorChosen', i_anchor_chosen), 41: ('AnchorOther', i_anchor_other),
    42: ('Antidust', i_antidust), 43: ('Soften', i_soften), 44: ('Blur', i_blur), 45: ('Sharpen', i_sharpen),
    46: ('Reinforce', i_reinforce), 47: ('Histogram', i_histogram), 48: ('Grey', i_grey), 49: ('Sepia', i_sepia),
    50: ('OldPhoto', i_old_photo), 51: ('Variations', i_variations), 52: ('Pipette', i_pipette),
    53: ('Gradient', i_gradient), 54: ('MaskEffect', i_mask_effect), 55: ('FlipHorizontal', i_flip_horizontal),
    56: ('FlipVertical', i_flip_vertical), 57: ('RotateAnticlockwise', i_rotate_anticlockwise),
    58: ('Filter', i_filter), 59: ('Pattern', i_pattern), 60: ('RotateClockwise', i_rotate_clockwise),
    61: ('Close', i_close),
    62: ('FolderChoose', i_folder_choose), 63: ('FolderImage', i_folder_image), 64: ('FolderOpen', i_folder_open),
    65: ('FolderSave', i_folder_save), 66: ('FolderSelection', i_folder_selection), 67: ('FolderMask', i_folder_mask),
    68: ('FolderPattern', i_folder_pattern),
    97: ('AlignLeft', align('left')), 98: ('AlignCentre', align('centre')), 99: ('AlignRight', align('right')),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in SIZES:
        strip = Image.new('RGBA', (COUNT * size, size), (0, 0, 0, 0))
        for index, (_, fn) in PICTURES.items():
            pen = GridPen(size)
            fn(pen)
            strip.paste(pen.finish(), (index * size, 0))
        strip.save(os.path.join(OUT, 'mainimages%d.png' % size), optimize=True)
    with open(os.path.join(OUT, 'mainimages.qrc'), 'w') as qrc:
        qrc.write('<RCC>\n  <qresource prefix="/mainimages">\n')
        for size in SIZES:
            qrc.write('    <file>mainimages%d.png</file>\n' % size)
        qrc.write('  </qresource>\n</RCC>\n')
    with open(HEADER, 'w') as h:
        h.write('// The indexes of the main image list (written by scripts/draw-toolbar-icons.py\n'
                '// with the pictures; change them there).\n#pragma once\n\n')
        h.write('constexpr int MainImageCount = %d;\n' % COUNT)
        h.write('constexpr int MainImageSizes[] = {%s};\n\n' % ', '.join(str(s) for s in SIZES))
        h.write('namespace MainImage {\n')
        for index in sorted(PICTURES):
            h.write('constexpr int %s = %d;\n' % (PICTURES[index][0], index))
        h.write('}  // namespace MainImage\n')


if __name__ == '__main__':
    main()
