#!/usr/bin/env python3
"""Draws the libraries' icon groups from simple vector shapes and writes them as 32-bit .ico files.

Each shape is a signed distance function in unit coordinates (0..1, y down); a pixel's coverage is
taken from its distance to the shape's edge, which anti-aliases every size from 16 to 256 pixels.
Only the standard library is used, so the build needs nothing beyond python3.

Writes icon103.ico to icon110.ico and the product mark mark102.png into OUT_DIR; with --png, also every
frame of every group as its own PNG file (for looking at them).

usage: make_icons.py OUT_DIR [--png PNG_DIR]
"""

import math
import os
import struct
import sys
import zlib

DARK_GREY = (51, 51, 51)
GREEN = (46, 160, 67)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
RED = (229, 69, 69)
PAGE_EDGE = (120, 120, 120)


# ---- signed distance functions (negative inside) -------------------------------------------------

def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def f(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length2
        t = max(0.0, min(1.0, t))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - width / 2
    return f


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: min(p(x, y) for p in parts)


def polygon(points):
    """Exact distance to a simple polygon: distance to the nearest edge, negative inside."""
    n = len(points)

    def f(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
            d = min(d, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (by - ay):
                inside = not inside
        return -d if inside else d
    return f


def arc(cx, cy, r, start_deg, sweep_deg, width):
    """A thick circular arc with round ends; angles in degrees, clockwise on screen from +x."""
    a0 = math.radians(start_deg)
    sweep = math.radians(sweep_deg)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0, a0 + sweep)]

    def f(x, y):
        a = (math.atan2(y - cy, x - cx) - a0) % (2 * math.pi)
        if a <= sweep:
            d = abs(math.hypot(x - cx, y - cy) - r)
        else:
            d = min(math.hypot(x - ex, y - ey) for ex, ey in ends)
        return d - width / 2
    return f


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def rotated_rect(cx, cy, length, thickness, angle_deg):
    a = math.radians(angle_deg)
    ux, uy = math.cos(a), math.sin(a)
    vx, vy = -uy, ux
    hl, ht = length / 2, thickness / 2
    corners = [(cx + sx * hl * ux + sy * ht * vx, cy + sx * hl * uy + sy * ht * vy)
               for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
    return polygon(corners)


# ---- pictures ----------------------------------------------------------------------------------

RIM = (236, 236, 236)
RIM_WIDTH = 0.03     # a light edge round every badge, so that it shows on dark icons too


def cycle_symbol(cx, cy, r, width):
    """Two arrows chasing each other round a circle."""
    shapes = []
    head = width * 2.3
    for start in (195.0, 15.0):
        sweep = 115.0
        shapes.append(arc(cx, cy, r, start, sweep, width))
        end = math.radians(start + sweep)
        px, py = cx + r * math.cos(end), cy + r * math.sin(end)
        tx, ty = -math.sin(end), math.cos(end)          # direction of travel
        nx, ny = math.cos(end), math.sin(end)           # outward normal
        tip = (px + tx * head * 0.9, py + ty * head * 0.9)
        left = (px + nx * head * 0.75, py + ny * head * 0.75)
        right = (px - nx * head * 0.75, py - ny * head * 0.75)
        shapes.append(polygon([tip, left, right]))
    return union(*shapes)


def rimmed_disc(colour, cx, cy, r):
    return [(RIM, disc(cx, cy, r)), (colour, disc(cx, cy, r - RIM_WIDTH))]


# Badges sit in the lower-left quarter: Explorer draws an overlay over the whole item icon.
BADGE = (0.25, 0.75, 0.245)


def picture_done():
    cx, cy, r = BADGE
    return rimmed_disc(GREEN, cx, cy, r) + [
        (WHITE, polyline([(0.14, 0.76), (0.22, 0.84), (0.37, 0.66)], 0.065)),
    ]


def picture_page():
    page = polygon([(0.18, 0.06), (0.62, 0.06), (0.82, 0.26), (0.82, 0.94), (0.18, 0.94)])
    inner = polygon([(0.22, 0.10), (0.60, 0.10), (0.78, 0.28), (0.78, 0.90), (0.22, 0.90)])
    fold = polygon([(0.62, 0.06), (0.62, 0.26), (0.82, 0.26)])
    return [
        (PAGE_EDGE, page),
        (WHITE, inner),
        (PAGE_EDGE, fold),
        (DARK_GREY, cycle_symbol(0.5, 0.58, 0.17, 0.06)),
    ]


def cycle_disc_lower_left():
    cx, cy, r = BADGE
    return rimmed_disc(DARK_GREY, cx, cy, r) + [(WHITE, cycle_symbol(cx, cy, 0.12, 0.05))]


def picture_read_only():
    pencil_body = rotated_rect(0.77, 0.73, 0.26, 0.075, -45.0)
    a = math.radians(-45.0)
    ux, uy = math.cos(a), math.sin(a)
    # The tip points to the lower left end of the body.
    bx, by = 0.77 - ux * 0.13, 0.73 - uy * 0.13
    vx, vy = -uy, ux
    tip = polygon([(bx + vx * 0.0375, by + vy * 0.0375), (bx - vx * 0.0375, by - vy * 0.0375),
                   (bx - ux * 0.07, by - uy * 0.07)])
    outer = polygon([(0.53, 0.53), (0.99, 0.53), (0.99, 0.99), (0.53, 0.99)])
    inner = polygon([(0.53 + RIM_WIDTH, 0.53 + RIM_WIDTH), (0.99 - RIM_WIDTH, 0.53 + RIM_WIDTH),
                     (0.99 - RIM_WIDTH, 0.99 - RIM_WIDTH), (0.53 + RIM_WIDTH, 0.99 - RIM_WIDTH)])
    return cycle_disc_lower_left() + [
        (RIM, outer),
        (GREY, inner),
        (WHITE, union(pencil_body, tip)),
        (RED, segment(0.60, 0.60, 0.92, 0.92, 0.05)),
    ]


def picture_read_write():
    return cycle_disc_lower_left()


# The menu pictures fill their whole square: Explorer shows them at the size of a menu check mark.
def ring_with_cross(colour):
    ring = subtract(disc(0.5, 0.5, 0.46), disc(0.5, 0.5, 0.35))
    arm = 0.17
    cross = union(segment(0.5 - arm, 0.5 - arm, 0.5 + arm, 0.5 + arm, 0.1),
                  segment(0.5 - arm, 0.5 + arm, 0.5 + arm, 0.5 - arm, 0.1))
    return [(colour, union(ring, cross))]


def picture_menu_stop():
    ring = subtract(disc(0.5, 0.5, 0.46), disc(0.5, 0.5, 0.35))
    bars = union(segment(0.41, 0.33, 0.41, 0.67, 0.1), segment(0.59, 0.33, 0.59, 0.67, 0.1))
    return [(DARK_GREY, union(ring, bars))]


def picture_menu_remove():
    return ring_with_cross(DARK_GREY)


def picture_menu_destroy():
    return ring_with_cross(RED)


def picture_menu_sync():
    return [(DARK_GREY, disc(0.5, 0.5, 0.48)), (WHITE, cycle_symbol(0.5, 0.5, 0.27, 0.1))]


def picture_mark():
    """The product mark: a rounded dark square holding the red-and-white cycle."""
    body = union(polygon([(0.14, 0.04), (0.86, 0.04), (0.96, 0.14), (0.96, 0.86), (0.86, 0.96),
                          (0.14, 0.96), (0.04, 0.86), (0.04, 0.14)]))
    return [(DARK_GREY, body), (RED, disc(0.5, 0.5, 0.33)), (WHITE, cycle_symbol(0.5, 0.5, 0.2, 0.075))]


# ---- small sizes drawn on the pixel grid -------------------------------------------------------------
# At 16 and 20 pixels a smooth rendering turns the symbols into grey blurs, so these sizes are drawn pixel by
# pixel. Letters: '.' clear, 'R' rim, 'D' dark grey, 'G' green, 'W' white, 'S' grey, 'X' red.

PIXEL_COLOURS = {"R": RIM, "D": DARK_GREY, "G": GREEN, "W": WHITE, "S": GREY, "X": RED}

# Rim corner pixels at half strength round the discs off.
SOFT = {"r": (RIM, 128)}

BADGE_DISC = {
    10: ["..rRRRRr..",
         ".RFFFFFFR.",
         "rFFFFFFFFr",
         "RFFFFFFFFR",
         "RFFFFFFFFR",
         "RFFFFFFFFR",
         "RFFFFFFFFR",
         "rFFFFFFFFr",
         ".RFFFFFFR.",
         "..rRRRRr.."],
    12: ["...rRRRRr...",
         ".rRFFFFFFRr.",
         ".RFFFFFFFFR.",
         "rFFFFFFFFFFr",
         "RFFFFFFFFFFR",
         "RFFFFFFFFFFR",
         "RFFFFFFFFFFR",
         "RFFFFFFFFFFR",
         "rFFFFFFFFFFr",
         ".RFFFFFFFFR.",
         ".rRFFFFFFRr.",
         "...rRRRRr..."],
}

# Symbols inside the disc, with their offset from the disc's top-left pixel.
CYCLE_SYMBOL = {
    # Too small for round arrows: two opposed arrows say the same.
    10: (2, ["....W.",
             "WWWWWW",
             "....W.",
             ".W....",
             "WWWWWW",
             ".W...."]),
    12: (2, [".....W..",
             "WWWWWWWW",
             ".....W..",
             "........",
             "..W.....",
             "WWWWWWWW",
             "..W....."]),
}

CHECK_SYMBOL = {
    10: (2, [".....W",
             "....WW",
             "W..WW.",
             "WWWW..",
             ".WW...",
             "......"]),
    12: (2, ["......WW",
             ".....WW.",
             "W...WW..",
             "WW.WW...",
             ".WWW....",
             "..W.....",
             "........",
             "........"]),
}

# The read-only square beside the disc: a white pencil struck through in red.
PENCIL_SQUARE = {
    7: ["RRRRRRR",
        "RXSSWWR",
        "RSXWWSR",
        "RSWXSSR",
        "RWWSXSR",
        "RWSSSXR",
        "RRRRRRR"],
    8: ["RRRRRRRR",
        "RXSSSWWR",
        "RSXSWWSR",
        "RSSXWSSR",
        "RSWWXSSR",
        "RWWSSXSR",
        "RWSSSSXR",
        "RRRRRRRR"],
}


def grid_image(size, placements):
    """placements: (left, top, rows, fill letter for 'F') in painting order; returns rows of RGBA tuples."""
    image = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for left, top, rows, fill in placements:
        for j, line in enumerate(rows):
            for i, letter in enumerate(line):
                if letter == ".":
                    continue
                if letter == "F":
                    letter = fill
                if letter in SOFT:
                    colour, alpha = SOFT[letter]
                else:
                    colour, alpha = PIXEL_COLOURS[letter], 255
                image[top + j][left + i] = colour + (alpha,)
    return image


def grid_badge(size, fill, symbol, square=False):
    d = 10 if size == 16 else 12
    top = size - d
    offset, symbol_rows = symbol[d]
    placements = [(0, top, BADGE_DISC[d], fill), (offset, top + offset, symbol_rows, fill)]
    if square:
        s = 7 if size == 16 else 8
        placements.append((size - s, size - s, PENCIL_SQUARE[s], fill))
    return grid_image(size, placements)


def hard_edged(layers, size):
    """The picture with every pixel either fully covered or clear (4 x 4 samples, at least half inside)."""
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            pixel = (0, 0, 0, 0)
            for colour, shape in layers:
                inside = sum(1 for sj in range(4) for si in range(4)
                             if shape((i + (si + 0.5) / 4) / size, (j + (sj + 0.5) / 4) / size) < 0)
                if inside >= 8:
                    pixel = colour + (255,)
            row.append(pixel)
        rows.append(row)
    return rows


def grid_ring_with_cross(colour, size):
    """The ring hard-edged, the cross as two straight pixel diagonals."""
    image = hard_edged([(colour, subtract(disc(0.5, 0.5, 0.46), disc(0.5, 0.5, 0.35)))], size)
    centre = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            near = abs(x - centre) <= 3 and abs(y - centre) <= 3
            if near and (x == y or x + y == size - 1):
                image[y][x] = colour + (255,)
    return image


def grid_menu_sync(size):
    """The dark disc with the two opposed arrows of the small badges, white."""
    image = hard_edged([(DARK_GREY, disc(0.5, 0.5, 0.48))], size)
    offset, rows = CYCLE_SYMBOL[10]
    arrows = grid_image(size, [(offset + 3, offset + 3, rows, "W")])
    return [[a if a[3] else b for a, b in zip(arow, brow)] for arow, brow in zip(arrows, image)]


GRID_PICTURES = {
    103: lambda size: grid_badge(size, "G", CHECK_SYMBOL),
    105: lambda size: grid_badge(size, "D", CYCLE_SYMBOL, square=True),
    106: lambda size: grid_badge(size, "D", CYCLE_SYMBOL),
    # The menu pictures' smallest frame, which Explorer scales to the menu-check size (13 to 16 pixels).
    107: lambda size: hard_edged(picture_menu_stop(), size),
    108: lambda size: grid_ring_with_cross(DARK_GREY, size),
    109: lambda size: grid_ring_with_cross(RED, size),
    110: grid_menu_sync,
}
GRID_SIZES = {103: (16, 20), 105: (16, 20), 106: (16, 20), 107: (16,), 108: (16,), 109: (16,), 110: (16,)}


MENU_SIZES = [16, 20, 24, 32]

# Icon groups by resource identifier, with the sizes each holds. 103 to 106 are the overlay badges, which
# both libraries carry; 107 to 110 are the menu pictures.
ICON_GROUPS = {
    103: (picture_done, [16, 20, 24, 32, 40, 48, 64, 96, 256]),
    104: (picture_page, [16, 32, 48, 256]),
    105: (picture_read_only, [16, 20, 24, 32, 40, 48, 64, 96, 256]),
    106: (picture_read_write, [16, 20, 24, 32, 40, 48, 64, 96, 256]),
    107: (picture_menu_stop, MENU_SIZES),
    108: (picture_menu_remove, MENU_SIZES),
    109: (picture_menu_destroy, MENU_SIZES),
    110: (picture_menu_sync, [16, 20, 24, 32, 40, 48, 64, 256]),
}

# The product mark, an image resource (PNG) of this size.
MARK_SIZE = 128


# ---- rendering and files -----------------------------------------------------------------------

def render(layers, size):
    """Returns rows of (r, g, b, a) tuples, top row first, composited with 'over'."""
    rows = []
    for j in range(size):
        y = (j + 0.5) / size
        row = []
        for i in range(size):
            x = (i + 0.5) / size
            r = g = b = a = 0.0
            for colour, shape in layers:
                cover = max(0.0, min(1.0, 0.5 - shape(x, y) * size))
                if cover <= 0.0:
                    continue
                # Premultiplied 'over': the new layer covers what lies below by its coverage.
                r = colour[0] * cover + r * (1 - cover)
                g = colour[1] * cover + g * (1 - cover)
                b = colour[2] * cover + b * (1 - cover)
                a = cover + a * (1 - cover)
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for i, px in enumerate(row):
            if px[3] == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def write_ico(path, images):
    """Frames of 256 pixels are stored PNG-compressed, as icon files have allowed since Windows Vista."""
    count = len(images)
    out = bytearray(struct.pack("<HHH", 0, 1, count))
    offset = 6 + 16 * count
    blobs = []
    for size, rows in images:
        blob = png_bytes(rows) if size >= 256 else dib_entry(rows)
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def png_bytes(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw += bytes(px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    return png


def write_png(path, rows):
    with open(path, "wb") as f:
        f.write(png_bytes(rows))


def group_images(ident):
    picture, sizes = ICON_GROUPS[ident]
    layers = picture()
    grid = GRID_PICTURES.get(ident)
    return [(s, grid(s) if grid is not None and s in GRID_SIZES[ident] else render(layers, s)) for s in sizes]


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir = argv[1]
    png_dir = argv[argv.index("--png") + 1] if "--png" in argv else None
    os.makedirs(out_dir, exist_ok=True)
    for ident in ICON_GROUPS:
        images = group_images(ident)
        write_ico(os.path.join(out_dir, "icon%d.ico" % ident), images)
        if png_dir:
            os.makedirs(png_dir, exist_ok=True)
            for s, rows in images:
                write_png(os.path.join(png_dir, "icon%d_%d.png" % (ident, s)), rows)
    write_png(os.path.join(out_dir, "mark102.png"), render(picture_mark(), MARK_SIZE))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
