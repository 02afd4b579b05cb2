"""The program's compressed block, for build tools and tests."""
import lzma
import struct
import zlib

SIGNATURE = bytes([0xF7, 0xF4, 0xE4, 0xC8, 0xCA, 0xD7, 0xD5, 0xC2])
ZLIB_SIGNATURE = SIGNATURE + bytes([0xD4, 0xD4, 0xC2, 0xC3, 0xE1, 0xCE, 0xCB, 0xC2])
LZMA_FILTER = {"id": lzma.FILTER_LZMA1, "preset": 9, "dict_size": 1 << 24,
               "lc": 3, "lp": 0, "pb": 2, "nice_len": 32}


def pack(data, use_lzma):
    if use_lzma:
        c = lzma.LZMACompressor(format=lzma.FORMAT_RAW, filters=[LZMA_FILTER])
        payload = c.compress(data) + c.flush()
        props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", 1 << 24)
        head = SIGNATURE + props + b"\0\0\0"
    else:
        payload = zlib.compress(data)
        head = ZLIB_SIGNATURE
    return head + struct.pack("<I", len(data)) + payload


def unpack(block):
    if len(block) < 20 or block[:8] != SIGNATURE:
        return block
    size = struct.unpack("<I", block[16:20])[0]
    if block[15] == 0:
        lc_lp_pb = block[8]
        lc, rest = lc_lp_pb % 9, lc_lp_pb // 9
        lp, pb = rest % 5, rest // 5
        dict_size = struct.unpack("<I", block[9:13])[0]
        f = {"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}
        d = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[f])
        return d.decompress(block[20:], max_length=size)
    return zlib.decompress(block[20:])[:size]
