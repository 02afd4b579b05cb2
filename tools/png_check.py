"""Whether a file is a PNG that decodes, without an image library: every
chunk whole with its CRC, a valid header first, the palette an indexed
image needs, one run of image data that inflates to exactly the rows the
header promises (each with a known filter), and the end chunk last. The
edition checks call it for every skin on every build: importing PIL alone
costs more than checking a whole skin this way.

    problem(data) -> None for a good PNG, else the reason in a few words
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Allowed bit depths by colour type.
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# Adam7: (x start, y start, x step, y step) of each pass.
PASSES = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))
KINDS = ((b"GIF8", "GIF"), (b"\xff\xd8\xff", "JPEG"), (b"BM", "BMP"), (b"RIFF", "WEBP"), (b"\0\0\1\0", "ICO"))


def kind(data):
    """The format a file that is no PNG looks like, or None."""
    for magic, name in KINDS:
        if data.startswith(magic):
            return name
    return None


def _rows(width, height, depth, colour, interlace):
    """[(row count, bytes per row without the filter byte)] of the image's passes."""
    bits = depth * CHANNELS[colour]
    if not interlace:
        return [(height, (width * bits + 7) // 8)]
    out = []
    for x0, y0, dx, dy in PASSES:
        w = (width - x0 + dx - 1) // dx if width > x0 else 0
        h = (height - y0 + dy - 1) // dy if height > y0 else 0
        if w and h:
            out.append((h, (w * bits + 7) // 8))
    return out


def problem(data):
    if not data.startswith(SIGNATURE):
        return "no PNG signature"
    pos, header, palette, image, idat_done, ended = len(SIGNATURE), None, False, [], False, False
    while pos < len(data):
        if len(data) - pos < 12:
            return "truncated chunk"
        length, name = struct.unpack(">I4s", data[pos:pos + 8])
        if length > 0x7FFFFFFF or pos + 12 + length > len(data):
            return f"chunk {name!r} runs past the end of the file"
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(name + body) != crc:
            return f"chunk {name.decode('latin-1')!r} fails its CRC"
        pos += 12 + length
        if header is None and name != b"IHDR":
            return "the first chunk is not IHDR"
        if name == b"IHDR":
            if header is not None or length != 13:
                return "bad IHDR"
            header = struct.unpack(">IIBBBBB", body)
            width, height, depth, colour, compression, filtering, interlace = header
            if not (0 < width < 1 << 31 and 0 < height < 1 << 31):
                return "bad image size"
            if depth not in DEPTHS.get(colour, ()) or compression or filtering or interlace > 1:
                return "bad IHDR"
        elif name == b"PLTE":
            if length == 0 or length % 3 or image:
                return "bad PLTE"
            palette = True
        elif name == b"IDAT":
            if idat_done:
                return "IDAT chunks are not consecutive"
            image.append(body)
        elif name == b"IEND":
            ended = True
            break
        elif image:
            idat_done = True
        if not (name[0] & 0x20) and name not in (b"IHDR", b"PLTE", b"IDAT", b"IEND"):
            return f"unknown critical chunk {name.decode('latin-1')!r}"
    if header is None:
        return "no IHDR"
    if not ended:
        return "no IEND"
    if not image:
        return "no image data"
    width, height, depth, colour, _, _, interlace = header
    if colour == 3 and not palette:
        return "indexed image without a palette"
    rows = _rows(width, height, depth, colour, interlace)
    expected = sum(h * (1 + n) for h, n in rows)
    inflater = zlib.decompressobj()
    try:
        pixels = inflater.decompress(b"".join(image), expected + 1)
    except zlib.error as e:
        return f"image data does not inflate ({e})"
    if len(pixels) > expected:
        return "image data inflates to more than the image's size"
    if len(pixels) < expected or not inflater.eof:
        return "image data is cut short"
    at = 0
    for h, n in rows:
        for _ in range(h):
            if pixels[at] > 4:
                return "unknown row filter"
            at += 1 + n
    return None
