#!/usr/bin/python3
# Draws the program's own cursor pictures (32 x 32, black with a white edge)
# into platform/ui/cursors/. Run with Debian's Python (python3-pil) after
# changing a drawing; the PNG files are committed.
import os
from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(__file__), '..', 'platform', 'ui', 'cursors')

def outlined(draw_fn):
    img = Image.new('RGBA', (32, 32), (0, 0, 0, 0))
    edge = Image.new('RGBA', (32, 32), (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(edge), (255, 255, 255, 255), 3)
    draw_fn(ImageDraw.Draw(img), (0, 0, 0, 255), 1)
    edge.alpha_composite(img)
    return edge

def pipette(d, c, w):
    # A dropper from the bottom-left tip (hot spot 1, 30) up to its bulb.
    d.line([(1, 30), (12, 19)], fill=c, width=w)
    d.line([(10, 17), (16, 23)], fill=c, width=w)
    d.line([(12, 19), (20, 11)], fill=c, width=w + 2)
    d.ellipse([(19, 4), (28, 13)], outline=c, fill=c if w == 1 else None, width=w)

def pen(d, c, w):
    # A pen whose nib is the hot spot (1, 30).
    d.polygon([(1, 30), (4, 22), (22, 4), (27, 9), (9, 27)], outline=c, width=w)
    d.line([(4, 22), (9, 27)], fill=c, width=w)

def move(d, c, w):
    # Four arrows around the hot spot (15, 15).
    d.line([(15, 2), (15, 28)], fill=c, width=w)
    d.line([(2, 15), (28, 15)], fill=c, width=w)
    for tip, a, b in [((15, 1), (11, 6), (19, 6)), ((15, 29), (11, 24), (19, 24)),
                      ((1, 15), (6, 11), (6, 19)), ((29, 15), (24, 11), (24, 19))]:
        d.polygon([tip, a, b], outline=c, fill=c, width=w)

for name, fn in [('pipette', pipette), ('pen', pen), ('move', move)]:
    outlined(fn).save(os.path.join(OUT, name + '.png'))
