#!/usr/bin/env python3
"""Draws the demo's title and ending pictures, the falling petals, the
plain tint card, the buttons and check box of the choice scene, the
history's replay button, the screen effects' rain streak and clouds and the engine's shared pictures into
demo/data (standard library only; run it again after changing a picture and commit the PNGs it writes).

    python3 demo/art/draw_pictures.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")


class Canvas:
    def __init__(self, w, h, rgba=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(rgba) for _ in range(w * h)]

    def blend(self, x, y, rgba, cover=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        a = rgba[3] / 255.0 * min(1.0, cover)
        p = self.px[y * self.w + x]
        out_a = a + p[3] / 255.0 * (1 - a)
        for i in range(3):
            src = rgba[i] * a
            dst = p[i] * p[3] / 255.0 * (1 - a)
            p[i] = int(round((src + dst) / out_a)) if out_a > 0 else 0
        p[3] = int(round(out_a * 255))

    def vgradient(self, top, bottom, y0=0, y1=None, stops=None):
        y1 = self.h if y1 is None else y1
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            # Banded so that the PNG stays small and the look stays flat.
            t = round(t * 12) / 12
            c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
            for x in range(self.w):
                self.px[y * self.w + x] = list(c)

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, rgba)

    def ellipse(self, cx, cy, rx, ry, rgba):
        for y in range(max(0, int(cy - ry - 1)), min(self.h, int(cy + ry + 2))):
            for x in range(max(0, int(cx - rx - 1)), min(self.w, int(cx + rx + 2))):
                # Distance to the edge in pixels, for a one-pixel soft rim.
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                d = (math.hypot(dx, dy) - 1.0) * min(rx, ry)
                self.blend(x, y, rgba, 0.5 - d)

    def polygon(self, pts, rgba):
        ys = [p[1] for p in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(max(0, int(a)), min(self.w, int(b) + 1)):
                    self.blend(x, y, rgba)

    def save(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                raw.extend(bytes(self.px[y * self.w + x]))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)
        print(f"{os.path.relpath(path)}: {len(png)} bytes")


def load_png(path):
    # Enough of a reader for the 8-bit RGBA pictures this folder draws.
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color == 6, path
        elif kind == b"IDAT":
            idat += body
    raw, stride = zlib.decompress(idat), w * 4
    c, prev, i = Canvas(w, h), bytearray(stride), 0
    for y in range(h):
        f, cur = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = cur[x - 4] if x >= 4 else 0
            b, d = prev[x], prev[x - 4] if x >= 4 else 0
            if f == 1:
                cur[x] = (cur[x] + a) & 255
            elif f == 2:
                cur[x] = (cur[x] + b) & 255
            elif f == 3:
                cur[x] = (cur[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - d
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - d)
                cur[x] = (cur[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else d)) & 255
        for x in range(w):
            c.px[y * w + x] = list(cur[x * 4:x * 4 + 4])
        prev = cur
    return c


PINK = (246, 184, 206, 255)
PINK_LIGHT = (252, 214, 226, 255)
PINK_DEEP = (228, 150, 182, 255)
TRUNK = (104, 72, 70, 255)


def blossom_tree(c, base_x, base_y):
    c.polygon([(base_x - 14, base_y), (base_x + 14, base_y), (base_x + 8, base_y - 120), (base_x - 6, base_y - 120)], TRUNK)
    c.polygon([(base_x - 2, base_y - 100), (base_x + 6, base_y - 96), (base_x - 60, base_y - 170), (base_x - 68, base_y - 162)], TRUNK)
    c.polygon([(base_x + 2, base_y - 110), (base_x + 8, base_y - 104), (base_x + 70, base_y - 176), (base_x + 62, base_y - 182)], TRUNK)
    for (dx, dy, r, col) in [(-90, -170, 56, PINK_DEEP), (80, -180, 60, PINK_DEEP), (-10, -200, 74, PINK),
                             (-80, -190, 50, PINK), (70, -200, 52, PINK), (-40, -236, 48, PINK_LIGHT),
                             (40, -240, 46, PINK_LIGHT), (0, -160, 50, PINK), (-130, -150, 34, PINK_LIGHT),
                             (126, -156, 36, PINK_LIGHT)]:
        c.ellipse(base_x + dx, base_y + dy, r, r * 0.86, col)


def scatter_petals(c, seed, count, area):
    x0, y0, x1, y1 = area
    s = seed
    for _ in range(count):
        s = (s * 1103515245 + 12345) & 0x7FFFFFFF
        x = x0 + s % (x1 - x0)
        s = (s * 1103515245 + 12345) & 0x7FFFFFFF
        y = y0 + s % (y1 - y0)
        c.ellipse(x, y, 3.2, 2.0, PINK_LIGHT)


def title():
    c = Canvas(640, 360)
    c.vgradient((112, 146, 204), (250, 212, 200), 0, 300)
    # Far hills, then the school's hill with the path.
    c.ellipse(120, 300, 260, 70, (150, 176, 150, 255))
    c.ellipse(560, 310, 240, 80, (138, 168, 140, 255))
    c.rect(0, 280, 640, 360, (120, 160, 110, 255))
    c.polygon([(300, 360), (380, 360), (352, 282), (336, 282)], (214, 196, 166, 255))
    blossom_tree(c, 590, 300)
    blossom_tree(c, 20, 310)
    scatter_petals(c, 7, 60, (0, 40, 640, 350))
    # A pale band that the title text sits on.
    c.rect(0, 92, 640, 188, (255, 250, 246, 150))
    c.save(os.path.join(DATA, "bg", "bg_title.png"))


def crescent(c, cx, cy, r, dx, dy):
    # The moon's disc less a disc moved by (dx, dy): the sky shows through.
    for y in range(int(cy - r - 1), int(cy + r + 2)):
        for x in range(int(cx - r - 1), int(cx + r + 2)):
            inside = r - math.hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5
            outside = math.hypot(x + 0.5 - cx - dx, y + 0.5 - cy - dy) - (r - 2) + 0.5
            c.blend(x, y, (255, 244, 200, 255), min(inside, outside))


def ending():
    c = Canvas(640, 360)
    c.vgradient((14, 18, 44), (58, 52, 96), 0, 300)
    s = 11
    for _ in range(70):
        s = (s * 1103515245 + 12345) & 0x7FFFFFFF
        x = s % 640
        s = (s * 1103515245 + 12345) & 0x7FFFFFFF
        y = s % 250
        c.ellipse(x, y, 1.2, 1.2, (255, 248, 220, 230))
    crescent(c, 500, 70, 30, 14, -8)
    c.rect(0, 300, 640, 360, (34, 44, 52, 255))
    c.ellipse(120, 312, 200, 30, (40, 54, 60, 255))
    scatter_petals(c, 3, 30, (0, 220, 640, 350))
    c.save(os.path.join(DATA, "bg", "bg_end.png"))


def petal():
    # A loose cluster of petals that the title drifts across the screen.
    c = Canvas(160, 120)
    for (cx, cy, rx, ry) in [(20, 20, 9, 5.5), (70, 14, 7, 4.5), (120, 30, 10, 6), (44, 60, 8, 5),
                             (96, 70, 9, 5.5), (140, 92, 7, 4.5), (18, 100, 8, 5), (70, 104, 6, 4)]:
        c.ellipse(cx, cy, rx, ry, PINK_DEEP)
        c.ellipse(cx - 1.5, cy - 1, rx * 0.6, ry * 0.55, PINK_LIGHT)
    c.save(os.path.join(DATA, "chara", "petals.png"))


def smiling_chara():
    # The swaying character's second expression: the same picture (and so
    # the same soft model) with a smile and blushing cheeks.
    c = load_png(os.path.join(DATA, "chara", "st01_a.png"))
    skin = tuple(c.px[78 * c.w + 80])
    c.ellipse(60, 80, 7, 3.5, (240, 150, 160, 150))
    c.ellipse(100, 80, 7, 3.5, (240, 150, 160, 150))
    c.ellipse(80, 83, 7, 4, (200, 70, 86, 255))
    c.ellipse(80, 80.5, 7.6, 3.2, skin)
    c.save(os.path.join(DATA, "chara", "st01_b.png"))
    with open(os.path.join(DATA, "chara", "st01_a.sldt"), encoding="ascii") as f:
        model = f.read()
    with open(os.path.join(DATA, "chara", "st01_b.sldt"), "w", encoding="ascii") as f:
        f.write(model.replace('"st01_a.png"', '"st01_b.png"').replace("demo standing character", "demo standing character, smiling"))
    print("demo/data/chara/st01_b.sldt: the model of st01_a.sldt on st01_b.png")


def tint():
    # White, so that a plain layer's colour alone decides what it shows.
    c = Canvas(16, 16, (255, 255, 255, 255))
    c.save(os.path.join(DATA, "chara", "tint_white.png"))


def save_white_bmp(path, size=16):
    # 24-bit, bottom-up rows padded to four bytes (16 * 3 needs none).
    row = b"\xff" * (size * 3)
    pixels = row * size
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)
    print(f"{os.path.relpath(path)}: {54 + len(pixels)} bytes")


def rounded(c, x0, y0, x1, y1, r, rgba):
    c.rect(x0 + r, y0, x1 - r, y1, rgba)
    c.rect(x0, y0 + r, x0 + r, y1 - r, rgba)
    c.rect(x1 - r, y0 + r, x1, y1 - r, rgba)
    for cx, cy in [(x0 + r, y0 + r), (x1 - r, y0 + r), (x0 + r, y1 - r), (x1 - r, y1 - r)]:
        c.ellipse(cx, cy, r, r, rgba)


def button_strip(path, w, h, face):
    # Five frames side by side: inactive, normal, hovered, pressed, clicked.
    frames = [(176, 168, 172, 255), face, tuple(min(255, v + 24) for v in face[:3]) + (255,),
              tuple(max(0, v - 40) for v in face[:3]) + (255,), (255, 246, 250, 255)]
    c = Canvas(w * 5, h)
    for i, col in enumerate(frames):
        rounded(c, i * w + 2, 2, i * w + w - 2, h - 2, 10, (106, 40, 72, 255))
        rounded(c, i * w + 4, 4, i * w + w - 4, h - 4, 8, col)
    c.save(path)


def choice_controls():
    # The choice scene's buttons (the text is the window's own) and a check
    # box of four frames: inactive, normal, hovered, and the mark drawn over
    # the box while checked.
    folder = os.path.join(DATA, "window")
    button_strip(os.path.join(folder, "btn_config.png"), 160, 48, (236, 150, 186, 255))
    button_strip(os.path.join(folder, "btn_close.png"), 120, 40, (150, 176, 220, 255))
    c = Canvas(160, 40)
    for i, col in enumerate([(176, 168, 172, 255), (255, 250, 252, 255), (255, 226, 238, 255)]):
        c.rect(i * 40 + 6, 6, i * 40 + 34, 34, (106, 40, 72, 255))
        c.rect(i * 40 + 9, 9, i * 40 + 31, 31, col)
    c.polygon([(126, 20), (132, 14), (138, 24), (152, 6), (156, 12), (138, 34)], (214, 60, 110, 255))
    c.save(os.path.join(folder, "check.png"))


def history_controls():
    # The history's replay button: a speaker on a rounded key, five frames
    # of 32 x 30 (inactive, normal, hovered, pressed, clicked).
    faces = [(176, 168, 172, 255), (255, 250, 252, 255), (255, 226, 238, 255), (236, 150, 186, 255),
             (255, 246, 250, 255)]
    c = Canvas(32 * 5, 30)
    for i, face in enumerate(faces):
        x0 = i * 32
        rounded(c, x0 + 1, 1, x0 + 31, 29, 6, (106, 40, 72, 255))
        rounded(c, x0 + 3, 3, x0 + 29, 27, 4, face)
        c.rect(x0 + 8, 12, x0 + 13, 19, (106, 40, 72, 255))
        c.polygon([(x0 + 12, 12), (x0 + 19, 7), (x0 + 19, 23), (x0 + 12, 19)], (106, 40, 72, 255))
        c.rect(x0 + 22, 12, x0 + 24, 19, (214, 60, 110, 255))
    c.save(os.path.join(DATA, "window", "soundBtn00.png"))


def system_pictures():
    # The pictures every game supplies to the engine: the white of the
    # screen fades, the empty frame and the soft circle of the reveal.
    folder = os.path.join(DATA, "system")
    os.makedirs(folder, exist_ok=True)
    save_white_bmp(os.path.join(folder, "white.bmp"))
    Canvas(16, 16).save(os.path.join(folder, "frame_Invisible.png"))
    c = Canvas(64, 64)
    c.ellipse(32, 32, 30, 30, (255, 255, 255, 255))
    c.save(os.path.join(folder, "stencil_circle.png"))


def digits():
    # The level digits of the status screen: a 512 x 512 picture of cells
    # 56 wide and 88 high (0.109375 and 0.171875 of it) from row 96 down,
    # 0 to 8 in the first row and 9 at the start of the second, each a
    # seven-segment figure.
    c = Canvas(512, 512)
    segments = {  # top, upper left, upper right, middle, lower left, lower right, bottom
        0: "abcefg", 1: "cf", 2: "acdeg", 3: "acdfg", 4: "bcdf",
        5: "abdfg", 6: "abdefg", 7: "acf", 8: "abcdefg", 9: "abcdfg",
    }
    for d, lit in segments.items():
        x0, y0 = (d % 9) * 56, 96 + (d // 9) * 88
        left, right, top, mid, bottom, t = x0 + 10, x0 + 46, y0 + 8, y0 + 44, y0 + 80, 8
        bars = {
            "a": (left, top, right, top + t), "d": (left, mid - t // 2, right, mid + t // 2),
            "g": (left, bottom - t, right, bottom), "b": (left, top, left + t, mid + t // 2),
            "c": (right - t, top, right, mid + t // 2), "e": (left, mid - t // 2, left + t, bottom),
            "f": (right - t, mid - t // 2, right, bottom),
        }
        for s in lit:
            bx0, by0, bx1, by1 = bars[s]
            c.rect(bx0 - 2, by0 - 2, bx1 + 2, by1 + 2, (90, 30, 60, 255))
        for s in lit:
            c.rect(*bars[s], (255, 214, 120, 255))
    c.save(os.path.join(DATA, "system", "status_digits.png"))
def effect_pictures():
    # The rain streak: soft across, brightest at its top row, which the
    # effect draws at the streak's leading (lower) end.
    folder = os.path.join(DATA, "effect")
    os.makedirs(folder, exist_ok=True)
    c = Canvas(8, 64)
    for y in range(64):
        for x in range(8):
            across = max(0.0, 1.0 - abs((x + 0.5) / 4.0 - 1.0))
            a = int(round(230 * across * (1.0 - y / 64.0) ** 1.5 / 16)) * 16
            c.px[y * 8 + x] = [255, 255, 255, min(255, a)]
    c.save(os.path.join(folder, "cell_rain.png"))
    # Clouds that tile: whole periods of a few waves across the picture,
    # banded into a few levels of alpha so that the file stays small.
    n = 128
    c = Canvas(n, n)
    k = 2 * math.pi / n
    for y in range(n):
        for x in range(n):
            v = (0.45 + 0.25 * math.sin(k * x) * math.cos(2 * k * y) + 0.18 * math.sin(k * (x + 2 * y))
                 + 0.12 * math.cos(k * (3 * x - y)))
            a = int(max(0.0, min(1.0, v)) * 9) * 20
            c.px[y * n + x] = [255, 255, 255, min(255, a)]
    c.save(os.path.join(folder, "cell_clouds.png"))


if __name__ == "__main__":
    title()
    ending()
    petal()
    tint()
    smiling_chara()
    choice_controls()
    history_controls()
    system_pictures()
    digits()
    effect_pictures()
