#!/usr/bin/env python3
"""Draws the SDK panels' pictures (our own simple icons) into qdsdk.bundle/ and refresh_65.png.

Run from this folder: python3 make-pictures.py. Each picture is a set of filled shapes, sampled
4 x 4 times per pixel, written as an 8-bit RGBA PNG with the standard library only."""
import math
import struct
import zlib

BLUE = (58, 140, 225)
GREY = (150, 157, 170)
DARK = (90, 102, 127)
WHITE = (255, 255, 255)
GREEN = (64, 170, 90)
TEAL = (40, 130, 150)
ORANGE = (240, 130, 40)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1, a0=0.0, a1=360.0):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if not r0 <= d <= r1:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return a0 <= a <= a1 if a0 <= a1 else (a >= a0 or a <= a1)
    return inside


def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(*points):
    def inside(x, y):
        hit = False
        for i in range(len(points)):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                hit = not hit
        return hit
    return inside


def segment(ax, ay, bx, by, w):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= w / 2
    return inside


def paint(width, height, layers):
    """layers: (colour, shape) pairs in unit coordinates (0..1 across both sides), back to front."""
    rows = []
    for py in range(height):
        row = bytearray()
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(4):
                for sx in range(4):
                    x = (px + (sx + 0.5) / 4) / width
                    y = (py + (sy + 0.5) / 4) / height
                    colour = None
                    for c, shape in layers:
                        if shape(x, y):
                            colour = c
                    if colour is not None:
                        for k in range(3):
                            acc[k] += colour[k]
                        acc[3] += 255
            n = acc[3] / 255
            row += bytes([int(acc[k] / n) if n else 0 for k in range(3)] + [int(acc[3] / 16)])
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, picture):
    width, height, rows = picture
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


PICTURES = {
    # A blue disc with a white ring round a white dot: the SDK's mark.
    "qdsdk.bundle/qd_logo.png": (120, 120, [
        (BLUE, circle(0.5, 0.5, 0.48)),
        (WHITE, ring(0.5, 0.5, 0.22, 0.32)),
        (WHITE, circle(0.5, 0.5, 0.1)),
    ]),
    # A head and shoulders.
    "qdsdk.bundle/qd_id.png": (56, 56, [
        (GREY, circle(0.5, 0.32, 0.2)),
        (GREY, rect(0.15, 0.58, 0.85, 0.95, 0.18)),
    ]),
    "qdsdk.bundle/guest.png": (56, 56, [
        (BLUE, circle(0.5, 0.32, 0.2)),
        (BLUE, rect(0.15, 0.58, 0.85, 0.95, 0.18)),
    ]),
    # A padlock.
    "qdsdk.bundle/pwd.png": (38, 44, [
        (GREY, ring(0.5, 0.4, 0.2, 0.32, 180, 360)),
        (GREY, rect(0.18, 0.38, 0.28, 0.45)),
        (GREY, rect(0.72, 0.38, 0.82, 0.45)),
        (GREY, rect(0.08, 0.45, 0.92, 0.98, 0.08)),
        (WHITE, circle(0.5, 0.7, 0.08)),
    ]),
    # A downward arrowhead.
    "qdsdk.bundle/select.png": (50, 28, [
        (GREY, polygon((0.05, 0.1), (0.95, 0.1), (0.5, 0.9))),
    ]),
    # A left chevron.
    "qdsdk.bundle/back.png": (44, 44, [
        (BLUE, segment(0.68, 0.12, 0.3, 0.5, 0.14)),
        (BLUE, segment(0.3, 0.5, 0.68, 0.88, 0.14)),
    ]),
    # A phone.
    "qdsdk.bundle/phone_regis.png": (40, 56, [
        (BLUE, rect(0.15, 0.05, 0.85, 0.95, 0.12)),
        (WHITE, rect(0.24, 0.14, 0.76, 0.78)),
        (WHITE, circle(0.5, 0.87, 0.05)),
    ]),
    # A pencil over a line.
    "qdsdk.bundle/newregis.png": (48, 56, [
        (BLUE, segment(0.25, 0.75, 0.8, 0.2, 0.16)),
        (BLUE, polygon((0.12, 0.9), (0.17, 0.68), (0.33, 0.84))),
        (BLUE, rect(0.1, 0.92, 0.9, 0.97)),
    ]),
    # A backspace key.
    "qdsdk.bundle/arrowInKeyboard.png": (44, 34, [
        (DARK, polygon((0.02, 0.5), (0.3, 0.05), (0.98, 0.05), (0.98, 0.95), (0.3, 0.95))),
        (WHITE, segment(0.45, 0.3, 0.75, 0.7, 0.08)),
        (WHITE, segment(0.45, 0.7, 0.75, 0.3, 0.08)),
    ]),
    # An open circle with an arrowhead.
    "refresh_65.png": (60, 60, [
        (BLUE, ring(0.5, 0.5, 0.26, 0.38, 20, 300)),
        (BLUE, polygon((0.62, 0.02), (0.98, 0.3), (0.58, 0.42))),
    ]),
    # Check boxes of the agreement row.
    "qdsdk.bundle/uncheck_40.png": (40, 40, [
        (GREY, rect(0.05, 0.05, 0.95, 0.95, 0.15)),
        (WHITE, rect(0.14, 0.14, 0.86, 0.86, 0.08)),
    ]),
    "qdsdk.bundle/checked_40.png": (40, 40, [
        (BLUE, rect(0.05, 0.05, 0.95, 0.95, 0.15)),
        (WHITE, segment(0.25, 0.52, 0.43, 0.7, 0.12)),
        (WHITE, segment(0.43, 0.7, 0.76, 0.3, 0.12)),
    ]),
    # A phone with a dot for its mobile-number field.
    "qdsdk.bundle/phone_login.png": (40, 46, [
        (GREY, rect(0.18, 0.04, 0.82, 0.96, 0.12)),
        (WHITE, rect(0.27, 0.13, 0.73, 0.78)),
        (WHITE, circle(0.5, 0.87, 0.05)),
    ]),
    # Four dots in a frame: a code.
    "qdsdk.bundle/valicode.png": (40, 24, [
        (GREY, rect(0.02, 0.04, 0.98, 0.96, 0.15)),
        (WHITE, rect(0.08, 0.16, 0.92, 0.84, 0.1)),
        (GREY, circle(0.23, 0.5, 0.07)),
        (GREY, circle(0.41, 0.5, 0.07)),
        (GREY, circle(0.59, 0.5, 0.07)),
        (GREY, circle(0.77, 0.5, 0.07)),
    ]),
    # Round radio buttons of the recovery ways.
    "qdsdk.bundle/uncheck.png": (40, 40, [
        (GREY, circle(0.5, 0.5, 0.46)),
        (WHITE, circle(0.5, 0.5, 0.38)),
    ]),
    "qdsdk.bundle/checked.png": (40, 40, [
        (BLUE, circle(0.5, 0.5, 0.46)),
        (WHITE, circle(0.5, 0.5, 0.38)),
        (BLUE, circle(0.5, 0.5, 0.22)),
    ]),
    # Payment panels. Headers: a receipt and a card.
    "qdsdk.bundle/icon_pay_48.png": (48, 48, [
        (DARK, rect(0.18, 0.06, 0.82, 0.94, 0.08)),
        (WHITE, rect(0.3, 0.24, 0.7, 0.32)),
        (WHITE, rect(0.3, 0.44, 0.7, 0.52)),
        (WHITE, rect(0.3, 0.64, 0.58, 0.72)),
    ]),
    "qdsdk.bundle/icon_card_48.png": (48, 48, [
        (DARK, rect(0.04, 0.2, 0.96, 0.8, 0.1)),
        (WHITE, rect(0.04, 0.32, 0.96, 0.42)),
        (WHITE, rect(0.14, 0.6, 0.42, 0.68)),
    ]),
    # A cross.
    "qdsdk.bundle/icon_close_83.png": (84, 84, [
        (GREY, segment(0.2, 0.2, 0.8, 0.8, 0.1)),
        (GREY, segment(0.2, 0.8, 0.8, 0.2, 0.1)),
    ]),
    # Channel marks, plain shapes on coloured tiles: a wallet, a phone, a bank, a card.
    "qdsdk.bundle/icon_zfb_330.png": (96, 96, [
        (BLUE, rect(0.04, 0.04, 0.96, 0.96, 0.2)),
        (WHITE, rect(0.2, 0.3, 0.8, 0.74, 0.08)),
        (BLUE, rect(0.56, 0.44, 0.8, 0.6, 0.04)),
        (WHITE, circle(0.64, 0.52, 0.04)),
    ]),
    "qdsdk.bundle/icon_weixin.png": (96, 96, [
        (GREEN, rect(0.04, 0.04, 0.96, 0.96, 0.2)),
        (WHITE, rect(0.32, 0.16, 0.68, 0.84, 0.08)),
        (GREEN, rect(0.38, 0.26, 0.62, 0.68)),
        (GREEN, circle(0.5, 0.76, 0.04)),
    ]),
    "qdsdk.bundle/icon_pm_343.png": (96, 96, [
        (TEAL, rect(0.04, 0.04, 0.96, 0.96, 0.2)),
        (WHITE, polygon((0.18, 0.38), (0.5, 0.16), (0.82, 0.38))),
        (WHITE, rect(0.26, 0.42, 0.34, 0.72)),
        (WHITE, rect(0.46, 0.42, 0.54, 0.72)),
        (WHITE, rect(0.66, 0.42, 0.74, 0.72)),
        (WHITE, rect(0.18, 0.76, 0.82, 0.84)),
    ]),
    "qdsdk.bundle/icon_szf_296.png": (96, 96, [
        (ORANGE, rect(0.04, 0.04, 0.96, 0.96, 0.2)),
        (WHITE, rect(0.16, 0.28, 0.84, 0.72, 0.06)),
        (ORANGE, rect(0.16, 0.38, 0.84, 0.46)),
        (ORANGE, rect(0.24, 0.58, 0.46, 0.64)),
    ]),
    # A coin, beside the link back to the channels.
    "qdsdk.bundle/icon_money_49.png": (48, 48, [
        (ORANGE, circle(0.5, 0.5, 0.46)),
        (WHITE, ring(0.5, 0.5, 0.26, 0.34)),
    ]),
    # Face-value tiles: plain, and chosen (a blue edge with a tick in the corner).
    "qdsdk.bundle/icon_val_178.png": (120, 60, [
        (GREY, rect(0.0, 0.0, 1.0, 1.0, 0.1)),
        (WHITE, rect(0.02, 0.04, 0.98, 0.96, 0.09)),
    ]),
    "qdsdk.bundle/icon_valsel_278.png": (120, 60, [
        (BLUE, rect(0.0, 0.0, 1.0, 1.0, 0.1)),
        (WHITE, rect(0.03, 0.06, 0.97, 0.94, 0.09)),
        (BLUE, polygon((0.76, 1.0), (1.0, 1.0), (1.0, 0.52))),
        (WHITE, segment(0.86, 0.86, 0.9, 0.92, 0.03)),
        (WHITE, segment(0.9, 0.92, 0.97, 0.76, 0.03)),
    ]),
}

if __name__ == "__main__":
    for name, (w, h, layers) in PICTURES.items():
        write_png(name, paint(w, h, layers))
