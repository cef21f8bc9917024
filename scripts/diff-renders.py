#!/usr/bin/env python3
"""Compares two folders of renders from scripts/render-matrix.sh, pixel by pixel.

For every pair of PNGs of the same name it counts the pixels that differ and checks that each
such pixel lies on a facelet's edge: inside the cube's 241 x 233 image, centred in the window
as the saver centres it, and next to (or on) a pixel that is black in both renders, as the
outlines are. With --identical, any difference at all fails.

Usage: scripts/diff-renders.py BEFORE AFTER [--identical]
"""
import os
import struct
import sys
import zlib

CUBE_WIDTH, CUBE_HEIGHT = 241, 233


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlace")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def round_half(n):
    # Round(n / 2.0), ties to even, as the saver halves a size.
    q, r = divmod(n, 2)
    return q + (1 if r and q % 2 else 0)


def near(rows, width, height, x, y, reach):
    return [rows[j][i] for j in range(max(0, y - reach), min(height, y + reach + 1))
            for i in range(max(0, x - reach), min(width, x + reach + 1))]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    identical = "--identical" in sys.argv
    before, after = args
    names = sorted(n for n in os.listdir(before) if n.endswith(".png"))
    total, files_changed, off_edge = 0, 0, 0
    for name in names:
        width, height, old = read_png(os.path.join(before, name))
        width2, height2, new = read_png(os.path.join(after, name))
        if (width, height) != (width2, height2):
            print(f"{name}: sizes differ")
            off_edge += 1
            continue
        left = round_half(width) - round_half(CUBE_WIDTH)
        top = round_half(height) - round_half(CUBE_HEIGHT)
        changed = 0
        for y in range(height):
            for x in range(width):
                if old[y][x] == new[y][x]:
                    continue
                changed += 1
                inside = left <= x < left + CUBE_WIDTH and top <= y < top + CUBE_HEIGHT
                edge = inside and any(
                    a == b == (0, 0, 0) for a, b in zip(near(old, width, height, x, y, 1),
                                                        near(new, width, height, x, y, 1)))
                if not edge or identical:
                    off_edge += 1
                    if off_edge <= 10:
                        print(f"{name}: ({x}, {y}) {old[y][x]} -> {new[y][x]} off a facelet edge")
        total += changed
        files_changed += 1 if changed else 0
    print(f"diff-renders: {len(names)} renders, {files_changed} differ, {total} pixels differ, "
          f"{off_edge} of them off a facelet edge")
    return 1 if off_edge else 0


if __name__ == "__main__":
    sys.exit(main())
