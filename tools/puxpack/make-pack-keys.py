#!/usr/bin/env python3
# Writes PuxPackKeys.bin, the program data that every pack is scrambled with: the descrambler's
# two fixed offsets, the 256-byte key table and the 64 KB table. The file was generated once with
# this script and committed; the engine embeds it at build time and tests/tools/puxpack.py reads
# it, so changing it makes every existing pack unreadable. A fixed-seed xorshift generator makes
# the bytes, so running the script again reproduces the same file.
#
# Layout (little-endian): bytes 0-1 the starting offset of the running index, bytes 2-3 the
# offset into the key table, then 256 key-table bytes, then 65,536 table bytes.
# Usage: make-pack-keys.py > engine/app/PuxPackKeys.bin
import struct
import sys

SEED = 0x9ACC0B1E
START_OFFSET = 0x2F1D
KEY_OFFSET = 0x5B


def generator(seed):
    state = seed
    while True:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        yield (state >> 11) & 0xFF


def main():
    values = generator(SEED)
    # A zero key byte would leave the running index in place for the next byte.
    key_table = []
    while len(key_table) < 256:
        value = next(values)
        if value != 0:
            key_table.append(value)
    table = [next(values) for _ in range(65536)]
    out = sys.stdout.buffer
    out.write(struct.pack("<HH", START_OFFSET, KEY_OFFSET))
    out.write(bytes(key_table))
    out.write(bytes(table))


if __name__ == "__main__":
    main()
