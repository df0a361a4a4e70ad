#!/usr/bin/env python3
"""Reads a PNG file on its own (struct and zlib only, no PNG library) and prints what the screenshot tests check:
the header fields, the chunk names in order (each chunk's CRC verified), and the colour of chosen pixels.

    check_png.py FILE [X,Y ...]

Output, one line each: "IHDR width height depth colour compression filter interlace", "chunks NAME ...",
then "pixel X,Y RRGGBB" per point. A damaged file prints "error: ..." and exits with 1."""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def main():
    data = open(sys.argv[1], 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        print('error: no PNG signature')
        return 1
    at, names, idat, header = 8, [], b'', None
    while at < len(data):
        length, name = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack('>I', data[at + 8 + length:at + 12 + length])
        if zlib.crc32(name + body) & 0xffffffff != crc:
            print('error: bad CRC in ' + name.decode('latin-1'))
            return 1
        names.append(name.decode('latin-1'))
        if name == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif name == b'IDAT':
            idat += body
        at += 12 + length
    print('IHDR ' + ' '.join(str(v) for v in header))
    print('chunks ' + ' '.join(names))
    width, height, depth, colour = header[0], header[1], header[2], header[3]
    channels = {0: 1, 2: 3, 6: 4}[colour]
    stride = width * channels
    raw = zlib.decompress(idat)
    if len(raw) != height * (stride + 1):
        print('error: %d bytes of image data, expected %d' % (len(raw), height * (stride + 1)))
        return 1
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            line[x] = (line[x] + [0, left, up, (left + up) // 2, paeth(left, up, corner)][kind]) & 255
        rows.append(line)
        previous = line
    for point in sys.argv[2:]:
        x, y = (int(v) for v in point.split(','))
        pixel = rows[y][x * channels:x * channels + 3]
        print('pixel %d,%d %02x%02x%02x' % (x, y, pixel[0], pixel[1], pixel[2]))
    return 0


if __name__ == '__main__':
    sys.exit(main())
