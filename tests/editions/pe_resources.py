"""Reads the resources of a PE executable: {(type, name): bytes}, where type
and name are numbers or upper-case texts as Windows keeps them (first
language only), and the strings of its version resource."""
import struct


def _sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    sections = []
    for i in range(count):
        _, vsize, rva, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        sections.append((rva, max(vsize, rawsize), rawptr))
    return resource_rva, sections


def resources(path):
    with open(path, "rb") as f:
        data = f.read()
    root_rva, sections = _sections(data)

    def offset(rva):
        for start, size, raw in sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} outside every section")

    base = offset(root_rva)

    def entries(at):
        named, numbered = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            if key & 0x80000000:
                length = struct.unpack_from("<H", data, base + (key & 0x7FFFFFFF))[0]
                start = base + (key & 0x7FFFFFFF) + 2
                key = data[start:start + 2 * length].decode("utf-16-le")
            yield key, target

    out = {}
    for rtype, t in entries(0):
        for name, n in entries(t & 0x7FFFFFFF):
            for _, leaf in entries(n & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                out.setdefault((rtype, name), data[offset(rva):offset(rva) + size])
                break
    return out


def version_strings(block):
    """{key: value} of the StringFileInfo tables of a version resource."""
    values = {}

    def walk(at, end, depth):
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = block.index(b"\0\0", at + 6)
            while (key_end - at) % 2:
                key_end = block.index(b"\0\0", key_end + 1)
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if depth == 3 and kind == 1:
                values[key] = block[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
            elif (depth, key) in ((0, "VS_VERSION_INFO"), (1, "StringFileInfo")) or depth == 2:
                # Below the root's fixed record: StringFileInfo, its tables, their strings.
                child = value_at + (value_length if depth == 0 else 0)
                walk((child + 3) & ~3, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk(0, len(block), 0)
    return values


def fixed_version(block):
    """(a, b, c, d) of the file version in a version resource's fixed record."""
    at = (block.index("VS_VERSION_INFO".encode("utf-16-le")) + 32 + 3) & ~3
    signature, _, ms, ls = struct.unpack_from("<IIII", block, at)
    if signature != 0xFEEF04BD:
        raise ValueError("no fixed version record")
    return ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF


def icon_images(path):
    """The image bytes of an .ico file, in its order."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


def group_icon_ids(block):
    """The RT_ICON ids a group icon resource names, in its order."""
    count = struct.unpack_from("<H", block, 4)[0]
    return [struct.unpack_from("<H", block, 6 + 14 * i + 12)[0] for i in range(count)]
