#!/usr/bin/env python3
"""Lists the classes that a SWF binds to its characters, one a line.

    swf_symbols.py GAME.SWF

Each line is the class's name (from the SymbolClass tags), then, for a class
bound to a bitmap, "bitmap WxH" with the bitmap's size, else the code of the
tag that defines its character ("tag N"), or "no character" for the main
class (id 0) and for an id that no tag defines. A file that is not a
whole SWF fails (status 1) with the reason.
"""
import struct
import sys
import zlib

SYMBOL_CLASS = 76
# Tags that define a bitmap. In the lossless ones the width and height follow
# the character id and a format byte; the others hold a JPEG, PNG or GIF file.
LOSSLESS = {20, 36}
JPEG = {6, 21, 35, 90}
# Every tag that defines a character, its id first; other tags may start
# with any two bytes.
DEFINING = LOSSLESS | JPEG | {2, 7, 10, 11, 14, 22, 32, 33, 34, 37, 39, 46, 48, 60, 75, 83, 84, 87, 91}


def body(data):
    """The bytes after the 8-byte header, uncompressed."""
    if len(data) < 8:
        raise ValueError("shorter than a SWF header")
    signature, length = data[:3], struct.unpack_from("<I", data, 4)[0]
    if signature == b"FWS":
        rest = data[8:]
    elif signature == b"CWS":
        rest = zlib.decompress(data[8:])
    else:
        raise ValueError("signature %r is not FWS or CWS (LZMA is not read here)" % signature)
    if len(rest) + 8 != length:
        raise ValueError("holds %d bytes, its header says %d" % (len(rest) + 8, length))
    return rest


def tags(rest):
    """Yields (code, payload) for each tag after the frame size, rate and count."""
    bits = rest[0] >> 3
    pos = (5 + 4 * bits + 7) // 8 + 4
    while pos < len(rest):
        if pos + 2 > len(rest):
            raise ValueError("a tag header is cut off")
        header = struct.unpack_from("<H", rest, pos)[0]
        code, size = header >> 6, header & 0x3F
        pos += 2
        if size == 0x3F:
            size = struct.unpack_from("<I", rest, pos)[0]
            pos += 4
        if pos + size > len(rest):
            raise ValueError("tag %d runs past the end" % code)
        yield code, rest[pos : pos + size]
        pos += size
        if code == 0:
            return


def image_size(data):
    """The size in a PNG's or GIF's header or a JPEG's first start-of-frame
    marker (the JPEG tags hold all three), or None."""
    if data.startswith(b"\x89PNG\r\n\x1a\n") and data[12:16] == b"IHDR":
        return struct.unpack_from(">II", data, 16)
    if data[:6] in (b"GIF87a", b"GIF89a"):
        return struct.unpack_from("<HH", data, 6)
    pos = 0
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            pos += 1
            continue
        marker = data[pos + 1]
        if marker in (0xD8, 0xD9, 0x01) or 0xD0 <= marker <= 0xD7 or marker == 0xFF:
            pos += 2 if marker != 0xFF else 1
            continue
        length = struct.unpack_from(">H", data, pos + 2)[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack_from(">HH", data, pos + 5)
            return width, height
        pos += 2 + length
    return None


def describe(code, payload):
    if code in LOSSLESS:
        width, height = struct.unpack_from("<HH", payload, 3)
        return "bitmap %dx%d" % (width, height)
    if code in JPEG:
        # DefineBitsJPEG3 and 4 put the length of the JPEG data first; 4 also
        # a deblocking value.
        start = {6: 2, 21: 2, 35: 6, 90: 8}[code]
        size = image_size(payload[start:])
        if size:
            return "bitmap %dx%d" % size
    return "tag %d" % code


def symbols(data):
    characters, bound = {}, []
    for code, payload in tags(body(data)):
        if code == SYMBOL_CLASS:
            count = struct.unpack_from("<H", payload, 0)[0]
            pos = 2
            for _ in range(count):
                character = struct.unpack_from("<H", payload, pos)[0]
                end = payload.index(b"\0", pos + 2)
                bound.append((character, payload[pos + 2 : end].decode("utf-8")))
                pos = end + 1
        elif code in DEFINING and len(payload) >= 2:
            characters.setdefault(struct.unpack_from("<H", payload, 0)[0], (code, payload))
    lines = []
    for character, name in bound:
        if character != 0 and character in characters:
            lines.append("%s %s" % (name, describe(*characters[character])))
        else:
            lines.append("%s no character" % name)
    return lines


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: swf_symbols.py GAME.SWF")
    try:
        with open(sys.argv[1], "rb") as f:
            lines = symbols(f.read())
    except (OSError, ValueError, zlib.error, struct.error, UnicodeDecodeError) as e:
        sys.exit("%s: %s" % (sys.argv[1], e))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
