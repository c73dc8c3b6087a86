#!/usr/bin/python3
"""Lays out the program's data folders beside it, with a few pictures in each.

The build runs it with the program's folder (`scripts/draw-data-pictures.py
build/shell`), so every dialog that lists files from one of these folders has
something to offer on a fresh clone:

- Textures: grey pictures for Filtre > Texture > "Autre...";
- Masks: grey masks for "Gorvane..." (dark acts, white leaves the layer);
- Patterns: colour tiles for the fills, the backgrounds and the frames;
- Brushes: strips of square brushes for the advanced brush (white no paint,
  black full paint);
- PngData: pictures with transparency for the image tube.

The pictures are the project's own, drawn from simple formulas with a fixed
seed, so a run gives the same files every time. Needs Debian's Python with
Pillow (python3-pil). A file is written beside its name and then renamed, so
an interrupted run leaves no half picture.
"""
import math
import os
import random
import sys
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter


def save(image, path):
    path.parent.mkdir(parents=True, exist_ok=True)
    temp = path.with_name(path.name + ".tmp")
    image.save(temp, "PNG")
    os.replace(temp, path)


def grey(size, value):
    """A grey picture whose pixel (x, y) is value(x, y), clamped to 0..255."""
    im = Image.new("L", (size, size))
    im.putdata([max(0, min(255, int(value(x, y)))) for y in range(size) for x in range(size)])
    return im


def noise(size, rnd, low, high):
    return Image.frombytes("L", (size, size), bytes(rnd.randrange(low, high) for _ in range(size * size)))


def textures(folder, rnd):
    n = 192
    # Canvas: a weave of threads, light over dark.
    save(grey(n, lambda x, y: 150 + 60 * math.sin(x * math.pi / 3) * math.sin(y * math.pi / 3)
              + (40 if (x // 6 + y // 6) % 2 else -20)), folder / "Toile.png")
    # Paper: a soft grain.
    save(noise(n, rnd, 90, 255).filter(ImageFilter.GaussianBlur(1.2)), folder / "Papier.png")
    # Bricks: rows of bricks with dark joints.
    def brick(x, y):
        row = y // 24
        offset = 24 if row % 2 else 0
        joint = y % 24 < 3 or (x + offset) % 48 < 3
        return 40 if joint else 200 + 25 * math.sin((x + offset) // 48 * 1.7 + row)
    save(grey(n, brick), folder / "Briques.png")
    # Waves: soft ripples.
    save(grey(n, lambda x, y: 128 + 110 * math.sin((x + 10 * math.sin(y / 14)) / 9)), folder / "Vagues.png")


def masks(folder, rnd):
    n = 256
    c = (n - 1) / 2
    # A linear fade from dark to white.
    save(grey(n, lambda x, y: 255 * x / (n - 1)), folder / "Degrade.png")
    # A vignette: dark at the edges, white in the middle.
    save(grey(n, lambda x, y: 255 - 255 * min(1, (math.hypot(x - c, y - c) / c) ** 2)), folder / "Vignette.png")
    # A star: dark inside, softened edge.
    im = Image.new("L", (n, n), 255)
    points = []
    for i in range(10):
        r = 118 if i % 2 == 0 else 50
        a = -math.pi / 2 + i * math.pi / 5
        points.append((c + r * math.cos(a), c + r * math.sin(a)))
    ImageDraw.Draw(im).polygon(points, fill=0)
    save(im.filter(ImageFilter.GaussianBlur(2)), folder / "Etoile.png")
    # Spots: scattered soft dark discs.
    im = Image.new("L", (n, n), 255)
    d = ImageDraw.Draw(im)
    for _ in range(40):
        x, y, r = rnd.uniform(0, n), rnd.uniform(0, n), rnd.uniform(6, 22)
        d.ellipse((x - r, y - r, x + r, y + r), fill=rnd.randrange(0, 120))
    save(im.filter(ImageFilter.GaussianBlur(3)), folder / "Taches.png")


def patterns(folder, rnd):
    # A chessboard of two warm colours.
    im = Image.new("RGB", (64, 64))
    im.putdata([(200, 60, 40) if (x // 16 + y // 16) % 2 else (245, 220, 170) for y in range(64) for x in range(64)])
    save(im, folder / "Damier.png")
    # Wood: curved rings, brown.
    def wood(x, y):
        v = math.sin((math.hypot(x - 20, (y - 150) / 4) + 4 * math.sin(y / 11)) / 3)
        return (int(150 + 40 * v), int(95 + 25 * v), int(45 + 15 * v))
    im = Image.new("RGB", (96, 96))
    im.putdata([wood(x, y) for y in range(96) for x in range(96)])
    save(im, folder / "Bois.png")
    # Marble: grey-blue veins on white, tiling (the veins follow the period).
    def marble(x, y):
        v = abs(math.sin((x + y) * 2 * math.pi / 96 + 2.5 * math.sin(y * 2 * math.pi / 96)
                         + 1.5 * math.sin(x * 4 * math.pi / 96)))
        g = int(170 + 80 * v)
        return (g - 10, g, min(255, g + 10))
    im = Image.new("RGB", (96, 96))
    im.putdata([marble(x, y) for y in range(96) for x in range(96)])
    save(im, folder / "Marbre.png")
    # A woven cloth: blue and white threads.
    im = Image.new("RGB", (32, 32))
    im.putdata([(40, 70, 160) if ((x // 4) + (y // 4)) % 2 == (1 if x % 4 in (0, 3) else 0) else (235, 235, 245)
                for y in range(32) for x in range(32)])
    save(im, folder / "Tissu.png")


def brushes(folder, rnd):
    # Round brushes, hard to soft, one strip of five 40 x 40 frames.
    side = 40
    strip = Image.new("L", (side * 5, side), 255)
    for i, softness in enumerate((0.0, 0.25, 0.5, 0.75, 1.0)):
        c = (side - 1) / 2
        def disc(x, y):
            r = math.hypot(x - c, y - c) / (side / 2 - 1)
            if r >= 1:
                return 255
            edge = 1 - softness
            return 0 if r <= edge else 255 * (r - edge) / (1 - edge)
        strip.paste(grey(side, disc), (i * side, 0))
    save(strip, folder / "Ronds.png")
    # Splashes: three strips of scattered dots.
    side = 48
    strip = Image.new("L", (side * 3, side), 255)
    for i in range(3):
        frame = Image.new("L", (side, side), 255)
        d = ImageDraw.Draw(frame)
        for _ in range(14 + 6 * i):
            a, r = rnd.uniform(0, 2 * math.pi), rnd.uniform(0, side / 2 - 4) ** 1.0
            x, y, s = side / 2 + r * math.cos(a), side / 2 + r * math.sin(a), rnd.uniform(1, 4)
            d.ellipse((x - s, y - s, x + s, y + s), fill=rnd.randrange(0, 90))
        strip.paste(frame.filter(ImageFilter.GaussianBlur(0.7)), (i * side, 0))
    save(strip, folder / "Eclaboussures.png")
    # Charcoal: grainy squares.
    side = 32
    strip = Image.new("L", (side * 4, side), 255)
    for i in range(4):
        grain = noise(side, rnd, 0, 256)
        shape = grey(side, lambda x, y: 0 if max(abs(x - 15.5), abs(y - 15.5)) < 6 + 3 * i else 255)
        strip.paste(ImageChops.lighter(shape, grain.point(lambda v: 255 if v > 150 else 0)), (i * side, 0))
    save(strip, folder / "Fusain.png")


def tubes(folder, rnd):
    n = 128
    c = (n - 1) / 2
    # A flower: petals round a yellow heart.
    im = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    for i in range(8):
        a = i * math.pi / 4
        x, y = c + 34 * math.cos(a), c + 34 * math.sin(a)
        d.ellipse((x - 22, y - 22, x + 22, y + 22), fill=(230, 80, 140, 255), outline=(150, 30, 90, 255))
    d.ellipse((c - 20, c - 20, c + 20, c + 20), fill=(250, 210, 40, 255), outline=(180, 130, 20, 255))
    save(im, folder / "Fleur.png")
    # A star with a soft glow.
    glow = Image.new("L", (n, n), 0)
    points = []
    for i in range(10):
        r = 58 if i % 2 == 0 else 24
        a = -math.pi / 2 + i * math.pi / 5
        points.append((c + r * math.cos(a), c + r * math.sin(a)))
    ImageDraw.Draw(glow).polygon(points, fill=255)
    alpha = ImageChops.lighter(glow, glow.filter(ImageFilter.GaussianBlur(6)).point(lambda v: v // 2))
    im = Image.new("RGBA", (n, n), (255, 200, 30, 0))
    im.putalpha(alpha)
    save(im, folder / "Etoile.png")
    # A soap bubble: a clear disc with a light rim and a highlight.
    def bubble(x, y):
        r = math.hypot(x - c, y - c) / 56
        if r > 1:
            return (0, 0, 0, 0)
        rim = int(40 + 180 * r ** 6)
        shine = 255 if math.hypot(x - c + 22, y - c + 22) < 9 else 0
        hue = int(127 + 127 * math.sin(6 * r + x / 20))
        return (min(255, hue + shine), min(255, 200 + shine // 5), min(255, 255 - hue // 2 + shine), max(rim, shine))
    im = Image.new("RGBA", (n, n))
    im.putdata([bubble(x, y) for y in range(n) for x in range(n)])
    save(im, folder / "Bulle.png")


def main(program_folder):
    base = Path(program_folder)
    rnd = random.Random(7)
    textures(base / "Textures", rnd)
    masks(base / "Masks", rnd)
    patterns(base / "Patterns", rnd)
    brushes(base / "Brushes", rnd)
    tubes(base / "PngData", rnd)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: draw-data-pictures.py PROGRAM_FOLDER")
    main(sys.argv[1])
