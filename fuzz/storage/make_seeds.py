#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_storage_archive into fuzz/corpus/storage_archive.

The inputs hold the item table in plain form (the fuzz target scrambles it):
a small archive with live items (one a zlib block), a free chunk, a deletion
marker and a record of the same key after it, and an empty archive."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'corpus', 'storage_archive')
USE, DEL, NOT = 0x00455355, 0x004C4544, 0x00544F4E


def archive(m, items):
    """items: (state, key, name bytes, data bytes) or ('free', length)."""
    table_end = 40 + 72 * m
    records, chunks, at = [], b'', table_end
    for item in items:
        if item[0] == 'free':
            length = item[1]
            records.append(struct.pack('<9I3I2I16s', 0, at, length, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, b''))
            chunks += b'\0' * length
            at += length
            continue
        state, key, name, data = item
        length = 16 + len(name) + len(data)
        compressed = 1 if data[:8] == bytes([0xF7, 0xF4, 0xE4, 0xC8, 0xCA, 0xD7, 0xD5, 0xC2]) else 0
        time = struct.pack('<8H', 2024, 1, 1, 1, 12, 0, 0, 0)
        records.append(struct.pack('<9I3I2I16s', state, at, length, at + 16 + len(name), len(data), compressed,
                                   at + 16, len(name), 0x5A, *key, 0, 0, time))
        chunks += struct.pack('<4I', USE, length, 0, len(name)) + bytes(b ^ 0x5A for b in name) + data
        at += length
    while len(records) < m:
        records.append(struct.pack('<I68x', NOT))
    header = struct.pack('<3I24sI', 0x00485350, 1, 1, b'', m)
    return header + b''.join(records) + chunks


def block(data):
    sig = bytes([0xF7, 0xF4, 0xE4, 0xC8, 0xCA, 0xD7, 0xD5, 0xC2, 0xD4, 0xD4, 0xC2, 0xC3, 0xE1, 0xCE, 0xCB, 0xC2])
    return sig + struct.pack('<I', len(data)) + zlib.compress(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    name = 'a/b'.encode('utf-16-le')
    seeds = {
        'items': archive(64, [
            (USE, (1, 2, 3), b'', b'first item data'),
            (USE, (4, 5, 6), name, block(b'hello ' * 40)),
            ('free', 48),
            (USE, (7, 8, 9), b'', b'x' * 60),
            (DEL, (7, 8, 9), b'', b''),
            (USE, (7, 8, 9), b'', b'again'),
            (USE, (10, 11, 12), b'', b''),
        ]),
        'empty': archive(64, []),
    }
    for label, data in seeds.items():
        with open(os.path.join(OUT, label), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
