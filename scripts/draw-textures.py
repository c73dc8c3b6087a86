#!/usr/bin/python3
"""Draws the program's texture pictures (TXT1 to TXT8) as BMP files.

The pictures are the project's own artwork, made from simple formulas so that
they can be drawn again at any time: `scripts/draw-textures.py shell/textures`.
Sizes and depths are those the Filter menu's textures expect; TXT5 and TXT6
use pure red as the colour that leaves the picture under it alone.
"""
import math
import random
import struct
import sys
from pathlib import Path

BLACK, WHITE, RED = (0, 0, 0), (255, 255, 255), (255, 0, 0)
GREYS = [(64, 64, 64), (128, 128, 128), (192, 192, 192)]


def write_bmp(path, width, height, bits, palette, index):
    """index(x, y) -> palette index; rows are stored bottom-up."""
    row_bytes = ((width * bits + 31) // 32) * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(width):
            v = index(x, y)
            if bits == 1:
                if v:
                    row[x // 8] |= 0x80 >> (x % 8)
            else:
                row[x // 2] |= (v << 4) if x % 2 == 0 else v
        rows.append(bytes(row))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    pal += b"\0" * (4 * (1 << bits) - len(pal))
    pixels = b"".join(rows)
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                       1 << bits, 0)
    Path(path).write_bytes(header + info + pal + pixels)


def main(folder):
    out = Path(folder)
    rnd = random.Random(44)
    bw = [BLACK, WHITE]
    # TXT1: paper grain, scattered dark specks.
    grain = {(rnd.randrange(32), rnd.randrange(32)) for _ in range(150)}
    write_bmp(out / "TXT1.bmp", 32, 32, 1, bw, lambda x, y: 0 if (x, y) in grain else 1)
    # TXT2: zebra stripes, waving diagonals.
    write_bmp(out / "TXT2.bmp", 96, 96, 1, bw,
              lambda x, y: 0 if math.sin((x + y + 6 * math.sin(y * 2 * math.pi / 48)) * 2 * math.pi / 24) > 0.2
              else 1)
    # TXT3: crackle, the edges of a few cells (nearest of scattered points).
    seeds = [(rnd.uniform(0, 96), rnd.uniform(0, 96)) for _ in range(24)]

    def crack(x, y):
        d = sorted(min((x - sx - dx) ** 2 + (y - sy - dy) ** 2 for dx in (-96, 0, 96) for dy in (-96, 0, 96))
                   for sx, sy in seeds)
        return 0 if math.sqrt(d[1]) - math.sqrt(d[0]) < 1.2 else 1

    write_bmp(out / "TXT3.bmp", 96, 96, 1, bw, crack)
    # TXT4: zigzag, 8 x 9, black and white in four bits.
    write_bmp(out / "TXT4.bmp", 8, 9, 4, bw,
              lambda x, y: 0 if (y % 9) == (x if x < 4 else 7 - x) * 2 else 1)
    # TXT5: fine mesh, 6 x 6: grey threads on red (kept as it was).
    pal5 = [GREYS[0], GREYS[1], GREYS[2], WHITE, RED]
    write_bmp(out / "TXT5.bmp", 6, 6, 4, pal5,
              lambda x, y: 3 if (x, y) == (3, 3) else ((1 if x == 0 else 0) if (x == 0 or y == 0) else (2 if x == 1 or y == 1 else 4)))
    # TXT6: wide mesh, 20 x 18: black knots, grey threads, white light, red holes.
    pal6 = [BLACK, GREYS[0], GREYS[1], GREYS[2], WHITE, RED]

    def mesh(x, y):
        if x < 3 and y < 3:
            return 0
        if x < 3 or y < 3:
            return 2 if (x + y) % 2 else 1
        if x == 3 or y == 3:
            return 4
        return 5

    write_bmp(out / "TXT6.bmp", 20, 18, 4, pal6, mesh)
    # TXT7: grid, 9 x 9: black lines, a white highlight, red elsewhere.
    pal7 = [BLACK, WHITE, RED]
    write_bmp(out / "TXT7.bmp", 9, 9, 4, pal7,
              lambda x, y: 0 if x == 0 or y == 0 else (1 if x == 1 or y == 1 else 2))
    # TXT8: canvas weave, 135 x 71.
    write_bmp(out / "TXT8.bmp", 135, 71, 1, bw,
              lambda x, y: 0 if ((x // 3 + y // 3) % 2 == 0 and (x % 3 == 0 or y % 3 == 0))
              or rnd.random() < 0.05 else 1)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "shell/textures")
